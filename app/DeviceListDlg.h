// "ポートの確認...": on Windows the system's Device Manager; elsewhere a small
// window listing the machine's serial devices with their COM names, paths,
// makers, USB ids and serial numbers.
#pragma once

#include <QDialog>

class QTreeWidget;
class QPushButton;
class QtPortSource;

class TDeviceListDlg : public QDialog {
    Q_OBJECT
  public:
    TDeviceListDlg(QtPortSource& source, QWidget* owner);

    // What the device-manager buttons do. The window runs on its own and
    // closes itself.
    static void OpenDeviceManager(QtPortSource* source, QWidget* owner);

    void Refill();

    QTreeWidget* DeviceList;
    QPushButton* RefreshBtn;
    QPushButton* CloseBtn;

  private:
    QtPortSource& source_;
};
