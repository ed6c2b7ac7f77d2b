/*
 * Shows a two-line notice in a stay-on-top modal window and blocks until it is closed. The
 * constructor builds the window with empty labels; each call of Show puts in its own title and
 * texts, so one object can serve several notices.
 */
#include "PopformDlg.h"
#include "JapaneseFonts.h"
#include "WindowPlacement.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TPopformDlg::TPopformDlg(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("PopformDlg"));
    // The flags are set before the window is first shown, because changing them on a visible
    // window hides it.
    setWindowFlags(WindowPlacement::DialogFlags(Qt::WindowStaysOnTopHint));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(JapaneseFonts::PGothic(21));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(JapaneseFonts::PGothic(21));

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    OKBtn = new QPushButton(QStringLiteral("OK"), bottom);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setMinimumWidth(90);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch();
    bottomLayout->addWidget(OKBtn);
    bottomLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 8);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addSpacing(8);
    layout->addWidget(bottom);
    // The window is held at the size its contents ask for, so it grows or shrinks with the texts
    // of each notice and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The texts go in before the window is centred, so that placement comes after the contents are
// known. The timer is set before exec because exec does not return until the window closes; its
// zero delay makes the call run in exec's event loop, when the window has been shown and can take
// the focus.
void TPopformDlg::Show(const std::string& caption, const std::string& label1, const std::string& label2) {
    setWindowTitle(QString::fromStdString(caption));
    Label1->setText(QString::fromStdString(label1));
    Label2->setText(QString::fromStdString(label2));
    WindowPlacement::CentreOnScreen(this);
    // Over every window and with the keyboard: Enter answers it.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
        OKBtn->setFocus();
    });
    // The result is dropped: OK, Esc and the close button all let the caller go on alike.
    exec();
}
