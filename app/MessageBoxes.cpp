#include "MessageBoxes.h"
#include "WindowPlacement.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

MessageBoxes::MessageBoxes(QWidget* owner) : owner_(owner) {}

void MessageBoxes::Run(QMessageBox& box) {
    QWidget* over = WindowPlacement::Foremost(box.parentWidget());
    // A box owned by a stay-on-top window must stay on top too, or the
    // window manager may keep it under its owner.
    const bool onTop = over && over->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box.setParent(over, WindowPlacement::DialogFlags(onTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags()));
    // The progress window's text (the port and bit rate tried) stays in view.
    if (onTop) WindowPlacement::PlaceUnder(&box, over);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

void MessageBoxes::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZK4Update"), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDefaultButton(QMessageBox::Ok);
    Run(box);
}

void MessageBoxes::ShowError(const std::string& text) {
    // The error kind of box has one button of the Yes kind.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), QString::fromStdString(text),
                    QMessageBox::Yes, owner_);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Yes);
    Run(box);
}
