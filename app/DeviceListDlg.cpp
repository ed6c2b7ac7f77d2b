/*
 * Shows the port directory as a table, one row per entry, completed with the details of the serial
 * device that has the same path. The constructor builds the widgets and fills the table once; the
 * 更新 button runs the same Refill again. OpenDeviceManager is the way in from outside: on Windows
 * it starts the system's tool, elsewhere it creates and shows this window without waiting for it.
 */
#include "DeviceListDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace {
// A negative id means unknown and gives an empty text. Others are padded to four hex digits: 1027
// gives "0403".
QString Hex4(int id) {
    return id < 0 ? QString() : QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}
} // namespace

TDeviceListDlg::TDeviceListDlg(AppPortSource& source, QWidget* owner) : QDialog(owner), source_(source) {
    setObjectName(QStringLiteral("DeviceListDlg"));
    setWindowTitle(QStringLiteral("シリアルポート一覧"));
    // Closing frees the window, so OpenDeviceManager keeps no pointer to it. The port source is
    // held by reference and must outlive the window.
    setAttribute(Qt::WA_DeleteOnClose);

    DeviceList = new QTreeWidget(this);
    DeviceList->setObjectName(QStringLiteral("DeviceList"));
    DeviceList->setRootIsDecorated(false);
    DeviceList->setHeaderLabels({QStringLiteral("ポート"), QStringLiteral("デバイス"), QStringLiteral("説明"),
                                 QStringLiteral("メーカー"), QStringLiteral("USB ID"),
                                 QStringLiteral("シリアル番号")});
    DeviceList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    DeviceList->setMinimumSize(620, 200);

    RefreshBtn = new QPushButton(QStringLiteral("更新"), this);
    RefreshBtn->setObjectName(QStringLiteral("RefreshBtn"));
    CloseBtn = new QPushButton(QStringLiteral("閉じる"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(RefreshBtn, &QPushButton::clicked, this, &TDeviceListDlg::Refill);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RefreshBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceList);
    layout->addLayout(buttons);
    Refill();
}

// The source is refreshed before the rows are read from it; clearing first keeps a second call
// from doubling the rows.
void TDeviceListDlg::Refill() {
    source_.Refresh();
    DeviceList->clear();
    for (const auto& e : source_.Directory().Entries()) {
        // Stays null when no device has the entry's path. The search runs to the end, so of
        // several matches the last is used.
        const TSerialDevice* dev = nullptr;
        for (const auto& d : source_.Devices())
            if (d.path == e.path) dev = &d;
        QStringList row{QString::fromStdString(e.comName), QString::fromStdString(e.path)};
        if (dev) {
            // One known id is enough for a text: vendor 0x0403 without a product gives "0403:".
            // With neither, the cell stays empty.
            QString usb;
            if (dev->vendorId >= 0 || dev->productId >= 0)
                usb = Hex4(dev->vendorId) + QLatin1Char(':') + Hex4(dev->productId);
            row << QString::fromStdString(dev->description) << QString::fromStdString(dev->manufacturer)
                << usb << QString::fromStdString(dev->serialNumber);
        } else {
            // The directory's own description stands in, and three blanks keep the row at six
            // columns.
            row << QString::fromStdString(e.description) << QString() << QString() << QString();
        }
        DeviceList->addTopLevelItem(new QTreeWidgetItem(row));
    }
}

void TDeviceListDlg::OpenDeviceManager(AppPortSource* source, QWidget* owner) {
#ifdef Q_OS_WIN
    Q_UNUSED(source);
    // Nothing is reported when the Device Manager cannot be started.
    ShellExecuteW(owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr, L"open", L"devmgmt.msc", nullptr,
                  nullptr, SW_SHOWNORMAL);
#else
    // Without a source there is nothing to list, so no window is made.
    if (!source) return;
    auto* dlg = new TDeviceListDlg(*source, owner);
    dlg->setModal(false);
    dlg->show();
    dlg->raise();
#endif
}
