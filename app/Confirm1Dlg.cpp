#include "Confirm1Dlg.h"
#include "JapaneseFonts.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kMaroon(128, 0, 0);

void SetColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    // The dialog is disabled during the run, and without this entry its labels would turn grey.
    p.setColor(QPalette::Disabled, QPalette::WindowText, colour);
    label->setPalette(p);
}
} // namespace

TConfirm1Dlg::TConfirm1Dlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Confirm1Dlg"));
    setWindowTitle(QStringLiteral("マイコンへの書き込み"));
    setWindowFlags(WindowPlacement::DialogFlags());

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // The power-cycle notice's face, for every text of the dialog under it.
    Label2->setFont(JapaneseFonts::PGothic(13));
    SetColour(Label2, kMaroon);

    Label1 = new QLabel(QStringLiteral("OK"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = JapaneseFonts::PGothic(0);
    big.setPixelSize(96);
    Label1->setFont(big);
    Label1->setMinimumHeight(120);
    SetColour(Label1, kBlue);

    OKBtn = new QPushButton(QStringLiteral("確認"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    OKBtn->setMinimumWidth(90);
    connect(OKBtn, &QPushButton::clicked, this, &TConfirm1Dlg::OKBtnClick);

    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setAlignment(Qt::AlignCenter);
    Notice->setFont(JapaneseFonts::PGothic(13));
    SetColour(Notice, kMaroon);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2, 0, Qt::AlignLeft);
    layout->addWidget(Label1, 1);
    layout->addWidget(Notice);
    layout->addWidget(OKBtn, 0, Qt::AlignHCenter);
    // One size for the whole run: the progress texts at 18 points and the
    // result at 72 fit without the dialog changing size under them.
    const QFont design = Label1->font();
    SetLabel1Size(72);
    Label1->setText(QStringLiteral("NG"));
    Label2->setText(QStringLiteral("書き込み中は、電源を切らないでください"));
    Notice->setText(QStringLiteral("現在の処理が終わり次第、プログラムを終了します。"));
    setFixedSize(sizeHint().expandedTo(QSize(420, 240)));
    Notice->clear();
    Notice->hide();
    Label1->setFont(design);
    Label1->setText(QStringLiteral("OK"));
    Label2->clear();
}

void TConfirm1Dlg::KeepClearOf(QWidget* mainWindow, std::vector<QWidget*> widgets) {
    mainWindow_ = mainWindow;
    keepClear_ = std::move(widgets);
}

void TConfirm1Dlg::SetNotice(const QString& text) {
    Notice->setText(text);
    Notice->setVisible(!text.isEmpty());
    // Draws at once, without waiting for the caller to return to the event loop.
    Notice->repaint();
}

// Unites the screen rectangles of the visible widgets to keep clear of; with none of them, or no
// main window, the dialog goes to the centre of the screen.
void TConfirm1Dlg::Place() {
    QRect keep;
    for (QWidget* w : keepClear_)
        if (w && w->isVisible()) keep |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (mainWindow_ && !keep.isNull())
        WindowPlacement::PlaceClearOf(this, mainWindow_, keep);
    else
        WindowPlacement::CentreOnScreen(this);
}

TConfirm1Dlg::~TConfirm1Dlg() {
    EndWait();
}

void TConfirm1Dlg::Open() {
    OKBtn->setEnabled(false);
    Label1->clear();
    Label2->clear();
    // This is also the lock that closeEvent and reject look at.
    setEnabled(false);
    SetLabel1Size(18);
    Place();
    show();
    raise();
    activateWindow();
    // Lets the window appear before the caller goes on with its work.
    QCoreApplication::processEvents();
}

void TConfirm1Dlg::SetLabel1(const std::string& text) {
    Label1->setText(QString::fromStdString(text));
}
void TConfirm1Dlg::SetLabel2(const std::string& text) {
    Label2->setText(QString::fromStdString(text));
}

void TConfirm1Dlg::SetLabel1Size(int points) {
    QFont f = Label1->font();
    // Qt takes only point sizes above zero, so 0 or less becomes 1.
    f.setPointSize(points > 0 ? points : 1);
    Label1->setFont(f);
}

void TConfirm1Dlg::SetLabel1Colour(TResultColour colour) {
    SetColour(Label1, colour == TResultColour::Red ? kRed : kBlue);
}

void TConfirm1Dlg::Enable() {
    raise();
    activateWindow();
    // Clicks and keys queued during the run arrive while the dialog is still disabled and are
    // dropped; handled after the next line, they could acknowledge a result nobody has seen.
    QCoreApplication::processEvents();
    setEnabled(true);
    OKBtn->setEnabled(true);
    OKBtn->setFocus();
    emit acknowledgeRequested();
}

void TConfirm1Dlg::WaitForAcknowledge() {
    // An acknowledgement may come before this call, for instance from a receiver of
    // acknowledgeRequested. No loop was there to quit then, so waiting here would not end.
    if (!waiting_) return;
    QEventLoop loop;
    // Points to a local object, so it is set back to null as soon as exec returns; EndWait must
    // not reach a loop that is gone.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void TConfirm1Dlg::Close() {
    EndWait();
    hide();
}

void TConfirm1Dlg::showEvent(QShowEvent* event) {
    waiting_ = true;
    QDialog::showEvent(event);
}

void TConfirm1Dlg::closeEvent(QCloseEvent* event) {
    // While the update runs the dialog is disabled and cannot be closed, as
    // the update still writes its texts into it.
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    EndWait();
    // The base class may call reject from here, which ends the wait a second time; EndWait can be
    // repeated without effect.
    QDialog::closeEvent(event);
}

// Escape acts as the close box.
void TConfirm1Dlg::reject() {
    if (!isEnabled()) return;
    EndWait();
    QDialog::reject();
}

void TConfirm1Dlg::OKBtnClick() {
    EndWait();
}

void TConfirm1Dlg::EndWait() {
    waiting_ = false;
    if (loop_) loop_->quit();
}
