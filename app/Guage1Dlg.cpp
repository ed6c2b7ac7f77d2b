#include "Guage1Dlg.h"
#include "JapaneseFonts.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TGuage1Dlg::TGuage1Dlg(QWidget* owner, QStatusBar* statusBar) : QDialog(owner), statusBar_(statusBar) {
    setObjectName(QStringLiteral("Guage1Dlg"));
    setWindowTitle(QStringLiteral("変換実行中"));
    // No system menu and no close box: a scan is left by its キャンセル only.
    setWindowFlags(WindowPlacement::DialogFlags(Qt::WindowStaysOnTopHint, false));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(JapaneseFonts::Gothic(15));
    Label1->setMinimumWidth(300);

    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setAlignment(Qt::AlignCenter);
    QPalette red = Notice->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    Notice->setPalette(red);
    Notice->hide();

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    auto* panelLayout = new QHBoxLayout(Panel2);
    panelLayout->addWidget(ProgressBar1);

    ProgressBar1->setTextVisible(true);
    ProgressBar1->setMinimumWidth(260);
    Button1 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        Button1->setEnabled(false);
        SetNotice(QStringLiteral("検索を中止しています..."));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(Label1);
    layout->addWidget(Notice);
    layout->addWidget(Panel2);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TGuage1Dlg::Open(const std::string& caption, const std::string& title) {
    Button1->setVisible(cancellable_);
    Button1->setEnabled(!cancelled_);
    // Empty until the scan names its first attempt.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QString());
    Panel2->show();
    ProgressBar1->show();
    setWindowTitle(QString::fromStdString(caption));
    Label1->setText(QString::fromStdString(title));
    WindowPlacement::CentreOnScreen(this);
    show();
    QCoreApplication::processEvents();
    raise();
    activateWindow();
    emit opened();
}

void TGuage1Dlg::SetText(const std::string& text) {
    Label1->setText(QString::fromStdString(text));
    // The settle waits that follow block the event loop: paint the text now.
    Label1->repaint();
}

void TGuage1Dlg::SetAttempt(int number, int count) {
    ProgressBar1->setRange(0, count);
    ProgressBar1->setValue(number);
    ProgressBar1->setFormat(QStringLiteral("試行 %1 / %2").arg(number).arg(count));
    ProgressBar1->repaint();
}

void TGuage1Dlg::SetNotice(const QString& text) {
    Notice->setText(text);
    Notice->setVisible(!text.isEmpty());
    Notice->repaint();
}

// Hides the window but keeps the object, so Open can show it again. The flag is set just around
// the call and lets closeEvent accept a close that arrives within it.
void TGuage1Dlg::Close() {
    closing_ = true;
    hide();
    closing_ = false;
}

// The text is stored before the null check, so StatusText() answers even without a status bar.
void TGuage1Dlg::SetStatusText(const std::string& text) {
    statusText_ = QString::fromStdString(text);
    if (!statusBar_) return;
    if (text.empty())
        statusBar_->clearMessage();
    else
        statusBar_->showMessage(QString::fromStdString(text));
    statusBar_->repaint();
}

void TGuage1Dlg::closeEvent(QCloseEvent* event) {
    if (!closing_) event->ignore();
}

// Escape in a QDialog ends up here; the empty body keeps the window open.
void TGuage1Dlg::reject() {}
