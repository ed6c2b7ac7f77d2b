/*
 * Offers the present ports in a drop-down list and gives back the name chosen. The caller runs
 * Bind first, then exec, and reads ChosenPort if the dialog was accepted. The dialog changes no
 * port setting itself.
 */
#include "PortSetDlg.h"
#include "EnumCom.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The port source is held by reference and must outlive the dialog. An empty deviceManager is
// allowed: its button then does nothing.
TPortSetDlg::TPortSetDlg(IComPortSource& ports, std::function<void(QWidget*)> deviceManager, QWidget* owner)
    : QDialog(owner), ports_(ports), deviceManager_(std::move(deviceManager)) {
    setObjectName(QStringLiteral("PortSetDlg"));
    setWindowTitle(QStringLiteral("COMポートの設定"));
    setWindowFlags(WindowPlacement::DialogFlags());

    ComComboBox1 = new QComboBox(this);
    ComComboBox1->setObjectName(QStringLiteral("ComComboBox1"));
    ComComboBox1->setMinimumWidth(160);
    BTCheckPort = new QPushButton(QStringLiteral("ポートの確認..."), this);
    BTCheckPort->setObjectName(QStringLiteral("BTCheckPort"));
    OKBtn = new QPushButton(QStringLiteral("設定"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(BTCheckPort, &QPushButton::clicked, this, [this] {
        if (deviceManager_) deviceManager_(this);
    });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(ComComboBox1, 1);
    row->addWidget(BTCheckPort);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Rebuilds the list at each call, so ports that came or went since the last one are taken into
// account.
void TPortSetDlg::Bind(const std::string& currentPort) {
    TEnumCom enumerator(ports_);
    enumerator.EnumComPorts();
    ComComboBox1->clear();
    for (const auto& p : enumerator.Ports)
        ComComboBox1->addItem(QString::fromStdString(p.PortName));
    const QString current = QString::fromStdString(currentPort);
    // findText compares whole texts with letter case counted, so "com3" does not match "COM3".
    int index = ComComboBox1->findText(current);
    if (index < 0) {
        // A port that is absent now is put at the top, so that accepting without a change keeps
        // it. With COM1 and COM5 present and COM3 current, the list becomes COM3, COM1, COM5 with
        // row 0 shown. An empty name adds a blank row in the same way.
        ComComboBox1->insertItem(0, current);
        index = 0;
    }
    ComComboBox1->setCurrentIndex(index);
}

// Gives the text of the row shown, whether the dialog was accepted or cancelled; the caller must
// look at exec's result to tell these apart.
std::string TPortSetDlg::ChosenPort() const {
    return ComComboBox1->currentText().toStdString();
}
