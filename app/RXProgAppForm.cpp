#include "RXProgAppForm.h"
#include "AboutBox.h"
#include "BackupFileDialog.h"
#include "CGauge.h"
#include "ConfigDialogLogic.h"
#include "ConfigDlg.h"
#include "Confirm1Dlg.h"
#include "DeploymentFile.h"
#include "DeviceListDlg.h"
#include "EmbeddedFirmware.h"
#include "Guage1Dlg.h"
#include "ImageAccess.h"
#include "ImageFile.h"
#include "JapaneseFonts.h"
#include "MessageBoxes.h"
#include "OpenCom1Dlg.h"
#include "PopformDlg.h"
#include "PortMenu.h"
#include "PortSetDlg.h"
#include "ProgramIcon.h"
#include "SoundPlayer.h"
#include "Startup.h"
#include "UpdateRecordWriter.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#endif

namespace {
// Client area of the window.
constexpr int ClientWidth = 499;
constexpr int ClientHeight = 307;
constexpr int TopPanelHeight = 30;
constexpr int MemoHeight = 211;

const char* const kClosingNotice = "現在の処理が終わり次第、プログラムを終了します。";

#ifdef Q_OS_WIN
// Finer sleeps for the reply waits: ask for 1 ms and coarser until the timer
// takes a period. The period is kept for the life of the process.
void RaiseTimerResolution() {
    for (UINT period = 1; period <= 1000; ++period)
        if (timeBeginPeriod(period) != TIMERR_NOCANDO) return;
}
#else
void RaiseTimerResolution() {}
#endif
} // namespace

TRXProgAppForm::TRXProgAppForm(const TAppOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options), ports_(options.portMap) {
    setObjectName(QStringLiteral("RXProgAppForm"));
    setWindowTitle(QStringLiteral("ZK4 ファームウェアアップデート"));
    setWindowIcon(ProgramIcon::Make());
    update_.Options.files = &backupFiles_;

    BuildControls();
    BuildMenus();
    pane_ = std::make_unique<MemoLogPane>(SPTMemo);
    if (options_.messages) {
        boxes_ = options_.messages;
    } else {
        ownBoxes_ = std::make_unique<MessageBoxes>(this);
        boxes_ = ownBoxes_.get();
    }

    droppedFileName_.clear();
    RaiseTimerResolution();
    MnCmd->menuAction()->setVisible(false);
    MnConfig->menuAction()->setVisible(false);
    STAddr->hide();
    CGauge1->SetProgress(0);
    if (options_.maintenance) {
        MnCmd->menuAction()->setVisible(true);
        MnConfig->menuAction()->setVisible(true);
    }

    state_ = TMainState{};
    sounds_ = new SoundPlayer(this);

    auto backend = AppPorts::MakeBackend(clock_, ports_);
    cont_ =
        std::make_unique<TFlashWrRXCont>(clock_, std::move(backend), pane_.get(), boxes_, state_.Settings);
    portLock_ = std::make_unique<TPortLock>(
        [this](const std::string& comName) { return AppPorts::Resolve(ports_, comName); }, "zk4update");
    cont_->Ownership = portLock_.get();
    cont_->Progress = this;
    core_ = std::make_unique<TMainWindowCore>(state_, *cont_, pane_.get(), boxes_);
    core_->CopyDisplayFlags();
    LoadDeployment(options_.configPath);
    LoadEmbeddedImage(*cont_, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
    state_.OpModes = TOpModes{};
    setAcceptDrops(true);

    AboutBox = new TAboutBox(this);
    record_ = std::make_unique<UpdateRecordWriter>(*core_, boxes_, options_.recordPath);
    AboutBox->SetRecordPath(record_->Path());
    qApp->installEventFilter(this);
    // A hint shown while a menu is open goes when the menu closes, however it
    // closes (an item chosen, Escape, a click elsewhere).
    for (QMenu* menu : findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &TRXProgAppForm::ShowStandingStatus); });
    ApplyCommandStates();
}

TRXProgAppForm::~TRXProgAppForm() {
    qApp->removeEventFilter(this);
    core_.reset();
    cont_.reset();
}

void TRXProgAppForm::LoadDeployment(const QString& configPath) {
    const QString path = DeploymentFilePath(configPath);
    const TDeploymentResult result = LoadDeploymentFile(path);
    if (result.settings) {
        cont_->Deployment = *result.settings;
        return;
    }
    QStringList lines;
    for (const auto& e : result.errors)
        lines << QString::fromStdString(e);
    if (lines.isEmpty()) lines << path;
    deploymentProblems_ = lines.join(QLatin1Char('\n'));
}

// --- controls --------------------------------------------------------------

void TRXProgAppForm::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(client);
    QPalette face = client->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));

    Panel3 = new QFrame(client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(TopPanelHeight);
    Panel2 = new QFrame(Panel3);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ToolBar1 = new QToolBar(Panel2);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setMovable(false);
    TB_Write = ToolBar1->addAction(ProgramIcon::UpdateButton(), QStringLiteral("ファームアップデート"));
    TB_Write->setObjectName(QStringLiteral("TB_Write"));
    SetHint(TB_Write, QStringLiteral("ファームアップデート"));
    if (QWidget* button = ToolBar1->widgetForAction(TB_Write))
        button->setObjectName(QStringLiteral("TB_WriteButton"));
    ToolBar1->addSeparator();
    connect(TB_Write, &QAction::triggered, this, &TRXProgAppForm::TB_WriteClick);
    auto* stripLayout = new QHBoxLayout(Panel2);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(ToolBar1);

    STAddr = new QLabel(Panel3);
    STAddr->setObjectName(QStringLiteral("STAddr"));
    STAddr->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    STAddr->setMinimumWidth(120);
    auto* topLayout = new QHBoxLayout(Panel3);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(Panel2);
    topLayout->addStretch();
    topLayout->addWidget(STAddr);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    STTitle = new QLabel(Panel1);
    STTitle->setObjectName(QStringLiteral("STTitle"));
    STTitle->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    STTitle->setFixedSize(177, 28);
    STTitle->setFont(JapaneseFonts::Mincho(24));
    STTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel4 = new QFrame(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedSize(279, 28);
    CGauge1 = new TCGauge(Panel4);
    CGauge1->setObjectName(QStringLiteral("CGauge1"));
    auto* gaugeLayout = new QHBoxLayout(Panel4);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    gaugeLayout->addWidget(CGauge1);

    SPTMemo = new QPlainTextEdit(Panel1);
    SPTMemo->setObjectName(QStringLiteral("SPTMemo"));
    SPTMemo->setReadOnly(true);
    SPTMemo->setFixedHeight(MemoHeight);
    SPTMemo->setFont(JapaneseFonts::Mincho(13));
    SPTMemo->setPalette(face);
    // Long lines (the advice after a failed write) wrap rather than run out
    // of sight; the Japanese texts have no blanks to break at.
    SPTMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SPTMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    SPTMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SPTMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up menu does not run an event loop of its own: a wait of the
    // link underneath it goes on.
    connect(SPTMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(SPTMemo->viewport()->mapToGlobal(at)); });

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(8, 0, 8, 0);
    titleRow->setSpacing(12);
    titleRow->addWidget(STTitle);
    titleRow->addWidget(Panel4);
    titleRow->addStretch();
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 6, 0, 0);
    panelLayout->setSpacing(6);
    panelLayout->addLayout(titleRow);
    panelLayout->addStretch();
    panelLayout->addWidget(SPTMemo);

    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    clientLayout->addWidget(Panel3);
    clientLayout->addWidget(Panel1, 1);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    // A permanent part of the status bar: the hints under the pointer do not
    // replace it.
    ClosingNotice = new QLabel(statusBar());
    ClosingNotice->setObjectName(QStringLiteral("ClosingNotice"));
    QPalette red = ClosingNotice->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    ClosingNotice->setPalette(red);
    statusBar()->addPermanentWidget(ClosingNotice);
    ClosingNotice->hide();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
    client->setMinimumSize(ClientWidth, ClientHeight - statusBar()->sizeHint().height());
}

// --- behaviour ------------------------------------------------------------------

void TRXProgAppForm::AddLog(const std::string& text, bool force) {
    if (core_) core_->AddLog(text, force);
}

void TRXProgAppForm::RunBusy(const std::function<void()>& handler) {
    ++busy_;
    ApplyCommandStates();
    try {
        handler();
    } catch (const std::exception& e) {
        if (boxes_) boxes_->ShowError(e.what());
    }
    --busy_;
    ApplyCommandStates();
    if (busy_ == 0 && closeRequested_) {
        closeRequested_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TRXProgAppForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // After the window is on the screen, from the event loop.
    QTimer::singleShot(0, this, &TRXProgAppForm::FormShow);
}

void TRXProgAppForm::FormShow() {
    clock_.ProcessMessages();
    raise();
    activateWindow();
    setWindowTitle(windowTitle() + QStringLiteral("(E)"));
    setWindowTitle(windowTitle() + QStringLiteral(" for ZK4X-M515V7"));

    if (!deploymentProblems_.isEmpty() && boxes_)
        boxes_->ShowError("設定ファイルを読み込めませんでした。R/"
                          "Wのプログラムモードへの切り替えとID照合は行えません。\n\n" +
                          deploymentProblems_.toStdString());
    if (!options_.startupConnection || !cont_) return;

    bool cancelled = false;
    RunBusy([this, &cancelled] {
        TGuage1Dlg scan(this, statusBar());
        scan.SetAbortCheck([this] { return closeRequested_; });
        scan_ = &scan;
        std::unique_ptr<TOpenCom1Dlg> ownDialog;
        IOpenPortDialog* dialog = options_.openPortDialog;
        if (!dialog) {
            ownDialog = std::make_unique<TOpenCom1Dlg>(
                ports_, [this](QWidget* owner) { OpenDeviceManager(owner); }, this);
            dialog = ownDialog.get();
        }
        const TStartupOutcome outcome =
            ConnectAtStartup(*core_, ports_, TStartupPeople{dialog, &scan, this}, state_.Settings.BpsMode);
        ownDialog.reset();
        scan_ = nullptr;
        cancelled = outcome.cancelled;
        // A window closed during the scan ends the program as a cancel does:
        // no verdict about the reader/writer is shown.
        if (!cancelled && !closeRequested_) CheckStartupResult(*core_, outcome, this);
    });
    if (cancelled) {
        close();
        return;
    }
    if (!closing_) emit startupFinished();
}

void TRXProgAppForm::TB_WriteClick() {
    if (!windowEnabled_ || busy_ > 0 || !cont_) return;
    RunBusy([this] {
        TConfirm1Dlg result(this);
        result.KeepClearOf(this, {STTitle, Panel4});
        TPopformDlg notice(this);
        TGuage1Dlg scan(this, statusBar());
        scan.SetAbortCheck([this] { return closeRequested_; });
        const TUpdatePeople people{&result, &notice, sounds_, this, this, &scan, record_.get()};
        result_ = &result;
        scan_ = &scan;
        emit updateStarted();
        ::TB_WriteClick(*core_, update_, people);
        result_ = nullptr;
        scan_ = nullptr;
    });
    emit updateFinished();
}

void TRXProgAppForm::MnBackupWriteClick() {
    if (!windowEnabled_ || busy_ > 0 || !cont_) return;
    // Without a reader/writer the update only shows why; no file is asked for.
    if (cont_->ConnectionFound) {
        const auto choice = TBackupFileDialog::Ask(this, *cont_, lastBackupFolder_,
                                                   [this](const std::string& text) { boxes_->ShowError(text); });
        if (!choice) return;
        // The image file about to be written must not become the backup.
        if (!droppedFileName_.isEmpty() && QFileInfo::exists(choice->path) &&
            QFileInfo(choice->path).canonicalFilePath() == QFileInfo(droppedFileName_).canonicalFilePath()) {
            boxes_->ShowError("書き込むROMデータのファイルにはバックアップを保存できません。別のファイルを選んでください。");
            return;
        }
        update_.Options.backupPath = choice->path.toStdString();
        update_.Options.backupMayReplace = choice->mayReplace;
    }
    TB_WriteClick();
    update_.Options.backupPath.clear();
    update_.Options.backupMayReplace = false;
}

void TRXProgAppForm::MnLogDirClick(bool on) {
    if (on) {
        // The folder chosen before in this session, else the documents folder.
        const QString start =
            logDir_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : logDir_;
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("ログファイルの保存先"), start);
        if (dir.isEmpty()) {
            MnLogDir->setChecked(false);
            return;
        }
        logDir_ = QDir::toNativeSeparators(dir);
        update_.Options.logDir = logDir_.toStdString();
        update_.Options.logFiles = &logFiles_;
        AddLog("ログファイルの保存先: " + update_.Options.logDir, true);
    } else {
        update_.Options.logDir.clear();
        update_.Options.logFiles = nullptr;
    }
    ShowLogDir();
}

void TRXProgAppForm::ShowLogDir() {
    const bool on = !update_.Options.logDir.empty();
    const QString folder = QString::fromStdString(update_.Options.logDir);
    // A long path is shortened in its middle, so the menu keeps its width.
    const QString shown = QFontMetrics(MnLogDir->font()).elidedText(folder, Qt::ElideMiddle, 320);
    MnLogDir->setText(on ? QStringLiteral("ログファイルを保存: ") + shown : QStringLiteral("ログファイルを保存..."));
    // Not through SetHint: a folder's name may hold its '|'.
    const QString hint = on ? QStringLiteral("アップデートごとのログを %1 に保存します").arg(folder)
                            : QStringLiteral("アップデートごとのログを、選んだフォルダにファイルで保存します");
    MnLogDir->setToolTip(hint);
    MnLogDir->setStatusTip(hint);
    MnLogDir->setChecked(on);
}

void TRXProgAppForm::FileExit1Execute() {
    close();
}

void TRXProgAppForm::HelpAbout1Execute() {
    WindowPlacement::CentreOnScreen(AboutBox);
    // Modal without an event loop of its own, so that a wait of the link
    // under it (a scan at start-up) goes on.
    AboutBox->open();
}

void TRXProgAppForm::MnClearClick() {
    if (!windowEnabled_) return;
    pane_->Clear();
}

void TRXProgAppForm::MnSetConfigClick() {
    TConfigDlg dlg(this);
    dlg.Fill(ConfigDialogFieldsOf(state_));
    WindowPlacement::CentreOnScreen(&dlg);
    if (dlg.exec() != QDialog::Accepted) return;
    TakeConfigDialogFields(dlg.Fields(), state_);
    core_->CopyDisplayFlags();
    cont_->Settings = state_.Settings;
    cont_->ApplyDeviceSettings(state_.Settings.fCPUType, state_.Settings.fROMSize);
}

void TRXProgAppForm::MnSetCOMPortClick() {
    TPortSetDlg dlg(
        ports_, [this](QWidget* owner) { OpenDeviceManager(owner); }, this);
    dlg.Bind(cont_->CommX1.Port);
    WindowPlacement::CentreOnScreen(&dlg);
    if (dlg.exec() != QDialog::Accepted) return;
    const std::string chosen = dlg.ChosenPort();
    RunBusy([this, &chosen] { ComPortChosen(*core_, chosen); });
}

void TRXProgAppForm::OpenDeviceManager(QWidget* owner) {
    TDeviceListDlg::OpenDeviceManager(&ports_, owner);
}

void TRXProgAppForm::DropFiles(const QStringList& paths) {
    raise();
    activateWindow();
    droppedFileName_ = paths.isEmpty() ? QString() : paths.first();
    if (droppedFileName_.isEmpty() || !cont_) return;
    RunBusy([this] {
        if (DropImageFile(*core_, droppedFileName_.toStdString()) && cont_->ImageLoaded)
            record_->SetImageFile(droppedFileName_);
    });
}

void TRXProgAppForm::dragEnterEvent(QDragEnterEvent* event) {
    if (windowEnabled_ && busy_ == 0 && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TRXProgAppForm::dropEvent(QDropEvent* event) {
    if (!windowEnabled_ || busy_ > 0) return;
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    event->acceptProposedAction();
    DropFiles(paths);
}

void TRXProgAppForm::closeEvent(QCloseEvent* event) {
    // Nothing may be freed under a running exchange: the close follows when
    // it has ended.
    if (busy_ > 0) {
        closeRequested_ = true;
        closing_ = true;
        ShowClosingNotice();
        event->ignore();
        return;
    }
    core_.reset();
    cont_.reset();
    delete sounds_;
    sounds_ = nullptr;
    event->accept();
}

void TRXProgAppForm::ShowClosingNotice() {
    const QString text = QString::fromUtf8(kClosingNotice);
    ClosingNotice->setText(text);
    ClosingNotice->show();
    ClosingNotice->repaint();
    // The progress windows may cover the status bar.
    if (scan_) scan_->SetNotice(text);
    if (result_) result_->SetNotice(text);
}

// --- people --------------------------------------------------------------------

void TRXProgAppForm::SetGauge(int percent) {
    CGauge1->SetProgress(percent);
    CGauge1->repaint();
}

void TRXProgAppForm::SetTitle(const std::string& text) {
    STTitle->setText(QString::fromStdString(text));
    STTitle->repaint();
}

void TRXProgAppForm::SetAddressText(const std::string& text) {
    STAddr->setText(QString::fromStdString(text));
}

void TRXProgAppForm::SetUpdateCommandsEnabled(bool enabled) {
    commandsEnabled_ = enabled;
    ApplyCommandStates();
}

void TRXProgAppForm::SetMainWindowEnabled(bool enabled) {
    // Input to the window's own controls and menus is held back (see
    // eventFilter) rather than the widgets disabled: the step title, gauge
    // and log stay readable, and the result dialog and notices the window
    // owns stay usable. The menus and commands are greyed out meanwhile.
    windowEnabled_ = enabled;
    ApplyCommandStates();
}

void TRXProgAppForm::ApplyCommandStates() {
    const bool idle = busy_ == 0;
    const bool update = commandsEnabled_ && idle && windowEnabled_;
    TB_Write->setEnabled(update);
    MnBackupWrite->setEnabled(update);
    MnFarm->menuAction()->setEnabled(update);
    MnFarm->setEnabled(update);
    N2->setEnabled(update);
    // The pop-up's 書込 still runs the update button's handler after the
    // update commands were switched off; like every command it waits for
    // the exchange running now.
    MnProgram->setEnabled(idle && windowEnabled_);
    // The maintenance commands each talk to the device: one exchange at a time.
    MnCmd->menuAction()->setEnabled(idle && windowEnabled_);
    MnConfig->menuAction()->setEnabled(idle && windowEnabled_);
    // During an update the window takes no command at all.
    File1->menuAction()->setEnabled(windowEnabled_);
    Help1->menuAction()->setEnabled(windowEnabled_);
    MnClear->setEnabled(windowEnabled_);
}

void TRXProgAppForm::ShowStandingStatus() {
    const QString standing = scan_ ? scan_->StatusText() : QString();
    if (standing.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(standing);
}

bool TRXProgAppForm::event(QEvent* event) {
    // A hint that ends (the pointer left an item) gives the status bar back
    // to the running scan's title instead of emptying it.
    if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
        ShowStandingStatus();
        return true;
    }
    return QMainWindow::event(event);
}

bool TRXProgAppForm::eventFilter(QObject* watched, QEvent* event) {
    if (windowEnabled_ || !watched->isWidgetType()) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        if (static_cast<QWidget*>(watched)->window() == this) return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
