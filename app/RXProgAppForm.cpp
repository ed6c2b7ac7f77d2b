#include "RXProgAppForm.h"
#include "AboutBox.h"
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
#include "MaintenanceCommand.h"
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
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#endif

namespace {
const char* const kClosingNotice = "現在の処理が終わり次第、プログラムを終了します。";
constexpr qint64 kGaugeStillMs = 1500;
const char* const kReconnectHint = "［ファイル］→［R/Wに再接続...］で、ポートを選び直して接続し直せます。";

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

// Names a progress window of the running exchange for as long as it lives:
// the name goes with it however the exchange ends, an exception included.
template <typename T> class TShownWhileAlive {
  public:
    TShownWhileAlive(T*& name, T& window) : name_(name) { name_ = &window; }
    ~TShownWhileAlive() { name_ = nullptr; }
    TShownWhileAlive(const TShownWhileAlive&) = delete;
    TShownWhileAlive& operator=(const TShownWhileAlive&) = delete;

  private:
    T*& name_;
};
} // namespace

TRXProgAppForm::TRXProgAppForm(const TAppOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options), ports_(options.portMap) {
    setObjectName(QStringLiteral("RXProgAppForm"));
    setWindowTitle(QStringLiteral("ZK4 ファームウェアアップデート"));
    setWindowIcon(ProgramIcon::Make());
    update_.Options.files = &files_.BackupFiles();

    BuildControls(*this);
    BuildMenus(*this, *this);
    connect(TB_Write, &QAction::triggered, this, &TRXProgAppForm::TB_WriteClick);
    // The pop-up menu does not run an event loop of its own: a wait of the
    // link underneath it goes on.
    connect(SPTMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(SPTMemo->viewport()->mapToGlobal(at)); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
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
        [this](const std::string& comName) { return AppPorts::Resolve(ports_, comName); }, "zk4update",
        options_.portLockFolder);
    cont_->Ownership = portLock_.get();
    // A reader/writer gone from its port is looked for again from the menu.
    cont_->CommX1.OnLost = [this, said = cont_->CommX1.OnLost](const std::string& why) {
        if (said) said(why);
        lost_ = true;
        QTimer::singleShot(0, this, &TRXProgAppForm::ApplyCommandStates);
    };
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
    qApp->installEventFilter(&inputHold_);
    // While an update runs, a gauge that has not moved for a while (the
    // resets, the power cycle's settle, the bit rate restored, the
    // reader/writer looked for again) shows that the run is busy.
    gaugeWatch_ = new QTimer(this);
    gaugeWatch_->setInterval(200);
    connect(gaugeWatch_, &QTimer::timeout, this, &TRXProgAppForm::WatchGauge);
    // A hint shown while a menu is open goes when the menu closes, however it
    // closes (an item chosen, Escape, a click elsewhere).
    for (QMenu* menu : findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &TRXProgAppForm::ShowStandingStatus); });
    ApplyCommandStates();
}

TRXProgAppForm::~TRXProgAppForm() {
    qApp->removeEventFilter(&inputHold_);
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

// --- behaviour ------------------------------------------------------------------

void TRXProgAppForm::AddLog(const std::string& text, bool force) {
    if (core_) core_->AddLog(text, force);
}

bool TRXProgAppForm::CommandMayStart() const {
    return WindowEnabled() && cont_ && busy_ == 0;
}

void TRXProgAppForm::RunCoreCommand(const char* item, const char* caption, void (*handler)(TMainWindowCore&)) {
    RunBusy([this, item, caption, handler] { RunMaintenanceCommand(*core_, item, caption, handler); });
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
    RunStartupConnection(true);
}

void TRXProgAppForm::RunStartupConnection(bool first) {
    bool cancelled = false;
    RunBusy([this, first, &cancelled] {
        TGuage1Dlg scan(this, statusBar());
        scan.SetCancellable(true);
        scan.SetAbortCheck([this] { return closeRequested_; });
        std::unique_ptr<TOpenCom1Dlg> ownDialog;
        IOpenPortDialog* dialog = options_.openPortDialog;
        if (!dialog) {
            ownDialog = std::make_unique<TOpenCom1Dlg>(
                ports_, [this](QWidget* owner) { OpenDeviceManager(owner); }, this);
            dialog = ownDialog.get();
        }
        // A cancelled dialog leaves the connection as it stood.
        const bool wasFound = cont_->ConnectionFound, wasRewrite = cont_->RewriteMode;
        const int32_t wasIfb = state_.IfbFound;
        TStartupOutcome outcome;
        {
            const TShownWhileAlive<TGuage1Dlg> scanShown(scan_, scan);
            outcome = ConnectAtStartup(*core_, ports_, TStartupPeople{dialog, &scan, this}, state_.Settings.BpsMode);
        }
        ownDialog.reset();
        cancelled = outcome.cancelled;
        if (cancelled) {
            cont_->ConnectionFound = wasFound;
            cont_->RewriteMode = wasRewrite;
            state_.IfbFound = wasIfb;
            return;
        }
        // A window closed during the scan ends the program as a cancel does:
        // no verdict about the reader/writer is shown.
        if (closeRequested_) return;
        CheckStartupResult(*core_, outcome, this);
        if (cont_->ConnectionFound) {
            lost_ = false;
            SetUpdateCommandsEnabled(true);
        } else {
            AddLog(kReconnectHint, true);
        }
    });
    // Only the first dialog's Cancel ends the program.
    if (cancelled && first) {
        close();
        return;
    }
    if (!closing_) emit startupFinished();
}

void TRXProgAppForm::MnReconnectClick() {
    if (!WindowEnabled() || busy_ > 0 || !cont_ || !ReconnectOffered()) return;
    RunStartupConnection(false);
}

bool TRXProgAppForm::ReconnectOffered() const {
    return cont_ && (!cont_->ConnectionFound || !commandsEnabled_ || lost_);
}

void TRXProgAppForm::TB_WriteClick() {
    if (!WindowEnabled() || busy_ > 0 || !cont_) return;
    RunBusy([this] {
        TConfirm1Dlg result(this);
        result.KeepClearOf(this, {STTitle, Panel4});
        TPopformDlg notice(this);
        // The run's own look for the reader/writer after the power cycle is
        // one of its steps: it offers no cancel, and a close asked for
        // meanwhile waits for it, so that the run ends with the new ROM
        // version read and its record row whole.
        TGuage1Dlg scan(this, statusBar());
        const TUpdatePeople people{&result, &notice, sounds_, this, this, &scan, record_.get()};
        const TShownWhileAlive<TConfirm1Dlg> resultShown(result_, result);
        const TShownWhileAlive<TGuage1Dlg> scanShown(scan_, scan);
        const TShownWhileAlive<TPopformDlg> noticeShown(notice_, notice);
        gaugeMoved_.start();
        gaugeWatch_->start();
        // The result stands: the gauge shows where the run ended, no longer busy.
        connect(&result, &TConfirm1Dlg::acknowledgeRequested, this, [this] {
            gaugeWatch_->stop();
            CGauge1->SetBusy(false);
        });
        emit updateStarted();
        ::TB_WriteClick(*core_, update_, people);
        gaugeWatch_->stop();
        CGauge1->SetBusy(false);
    });
    emit updateFinished();
}

void TRXProgAppForm::MnBackupWriteClick() {
    if (!WindowEnabled() || busy_ > 0 || !cont_) return;
    // Without a reader/writer the update only shows why; no file is asked for.
    if (cont_->ConnectionFound) {
        const auto choice = files_.AskBackup(this, *cont_, droppedFileName_, *boxes_);
        if (!choice) return;
        update_.Options.backupPath = choice->path.toStdString();
        update_.Options.backupMayReplace = choice->mayReplace;
    }
    TB_WriteClick();
    update_.Options.backupPath.clear();
    update_.Options.backupMayReplace = false;
}

void TRXProgAppForm::MnLogDirClick(bool on) {
    if (on) {
        const QString dir = files_.AskLogDir(this);
        if (dir.isEmpty()) {
            MnLogDir->setChecked(false);
            return;
        }
        update_.Options.logDir = dir.toStdString();
        update_.Options.logFiles = &files_.LogFiles();
        AddLog("ログファイルの保存先: " + update_.Options.logDir, true);
    } else {
        update_.Options.logDir.clear();
        update_.Options.logFiles = nullptr;
    }
    ShowLogDir(update_.Options.logDir);
}

void TRXProgAppForm::SetVerifyReadback(bool on) {
    update_.Options.verifyReadback = on;
}

void TRXProgAppForm::SetSkipSame(bool on) {
    update_.Options.skipSame = on;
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
    if (!WindowEnabled()) return;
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
    if (WindowEnabled() && busy_ == 0 && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TRXProgAppForm::dropEvent(QDropEvent* event) {
    if (!WindowEnabled() || busy_ > 0) return;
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
    if (scan_) {
        scan_->SetNotice(text);
        // The close ends the scan at its next attempt already.
        scan_->Button1->setEnabled(false);
    }
    if (result_) result_->SetNotice(text);
}

// --- people --------------------------------------------------------------------

void TRXProgAppForm::SetGauge(int percent) {
    gaugeMoved_.start();
    CGauge1->SetBusy(false);
    CGauge1->SetProgress(percent);
    CGauge1->repaint();
}

void TRXProgAppForm::WatchGauge() {
    // A run that waits for the person (the power-cycle notice, the result)
    // is not busy; one that has moved its gauge lately shows it.
    const bool person = (notice_ && notice_->isVisible()) || (result_ && result_->OKBtn->isEnabled());
    CGauge1->SetBusy(!person && gaugeMoved_.isValid() && gaugeMoved_.elapsed() >= kGaugeStillMs);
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
    // Input to the window's own controls and menus is held back rather than
    // the widgets disabled (TWindowInputHold). The menus and commands are
    // greyed out meanwhile.
    inputHold_.SetHeld(!enabled);
    ApplyCommandStates();
}

void TRXProgAppForm::ApplyCommandStates() {
    const bool idle = busy_ == 0;
    const bool update = commandsEnabled_ && idle && WindowEnabled();
    TB_Write->setEnabled(update);
    MnBackupWrite->setEnabled(update);
    MnFarm->menuAction()->setEnabled(update);
    MnFarm->setEnabled(update);
    N2->setEnabled(update);
    // The pop-up's 書込 still runs the update button's handler after the
    // update commands were switched off; like every command it waits for
    // the exchange running now.
    MnProgram->setEnabled(idle && WindowEnabled());
    // The maintenance commands each talk to the device: one exchange at a time.
    MnCmd->menuAction()->setEnabled(idle && WindowEnabled());
    MnConfig->menuAction()->setEnabled(idle && WindowEnabled());
    // During an update the window takes no command at all.
    File1->menuAction()->setEnabled(WindowEnabled());
    Help1->menuAction()->setEnabled(WindowEnabled());
    MnClear->setEnabled(WindowEnabled());
    MnReconnect->setEnabled(idle && WindowEnabled() && ReconnectOffered());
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
