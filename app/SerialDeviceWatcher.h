// Tells when serial devices appear or vanish, so that an open port list can
// be refreshed. Linux: the machine's serial devices are compared once a
// second. Windows: the system's device-change message with the "device nodes
// changed" event.
#pragma once

#include <QObject>
#include <QStringList>

class QTimer;

class SerialDeviceWatcher : public QObject {
    Q_OBJECT
  public:
    explicit SerialDeviceWatcher(QObject* parent = nullptr);
    ~SerialDeviceWatcher() override;

  signals:
    void devicesChanged();

  private:
    static QStringList PresentDevices();
    void Poll();

    QTimer* timer_ = nullptr;
    QStringList last_;
    class NativeFilter;
    NativeFilter* filter_ = nullptr;
};
