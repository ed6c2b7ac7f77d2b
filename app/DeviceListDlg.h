// "ポートの確認...": on Windows the system's Device Manager; elsewhere a small
// window listing the machine's serial devices with their COM names, paths,
// makers, USB ids and serial numbers.
#pragma once

#include "AppPorts.h"

#include <QDialog>

class QTreeWidget;
class QPushButton;

class TDeviceListDlg : public QDialog {
    Q_OBJECT
  public:
    TDeviceListDlg(AppPortSource& source, QWidget* owner);

    // What the device-manager buttons do. The window runs on its own and
    // closes itself.
    static void OpenDeviceManager(AppPortSource* source, QWidget* owner);

    void Refill();

    QTreeWidget* DeviceList;
    QPushButton* RefreshBtn;
    QPushButton* CloseBtn;

  private:
    AppPortSource& source_;
};
