#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>

MessageBoxes::MessageBoxes(QWidget* owner) : owner_(owner) {}

void MessageBoxes::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZK4Update"), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

void MessageBoxes::ShowError(const std::string& text) {
    // The error kind of box has one button of the Yes kind.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), QString::fromStdString(text),
                    QMessageBox::Yes, owner_);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.exec();
}
