/*
 * Two platform mechanisms end in the one devicesChanged signal. On Windows a filter in the
 * application's native event stream emits it straight from the system message. Elsewhere a timer
 * calls Poll, which compares a fresh list of device paths with last_ and emits only on a
 * difference.
 */
#include "SerialDeviceWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#ifndef Q_OS_WIN
#include <QSerialPortInfo>
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>

class SerialDeviceWatcher::NativeFilter : public QAbstractNativeEventFilter {
  public:
    explicit NativeFilter(SerialDeviceWatcher* owner) : owner_(owner) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // Only a change of the device tree means a port may have come or gone.
        if (msg->message == WM_DEVICECHANGE && msg->wParam == DBT_DEVNODES_CHANGED)
            emit owner_->devicesChanged();
        return false;
    }

  private:
    SerialDeviceWatcher* owner_;
};
#else
class SerialDeviceWatcher::NativeFilter {};
#endif

namespace {
// Often enough that a plugged adapter shows up while the person looks.
constexpr int PollIntervalMs = 1000;
} // namespace

SerialDeviceWatcher::SerialDeviceWatcher(QObject* parent) : QObject(parent) {
#ifdef Q_OS_WIN
    filter_ = new NativeFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(filter_);
#else
    // Taken before the timer starts, so devices already plugged in do not count as a change at the
    // first tick.
    last_ = PresentDevices();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SerialDeviceWatcher::Poll);
    timer_->start(PollIntervalMs);
#endif
}

SerialDeviceWatcher::~SerialDeviceWatcher() {
#ifdef Q_OS_WIN
    // Qt does not own an installed filter, so it is taken out of the event stream before it is
    // deleted.
    QCoreApplication::instance()->removeNativeEventFilter(filter_);
    delete filter_;
#endif
}

QStringList SerialDeviceWatcher::PresentDevices() {
    QStringList paths;
#ifndef Q_OS_WIN
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    // The == in Poll depends on order: the same devices listed in another order would otherwise
    // count as a change.
    paths.sort();
#endif
    return paths;
}

void SerialDeviceWatcher::Poll() {
    const QStringList now = PresentDevices();
    if (now == last_) return;
    last_ = now;
    emit devicesChanged();
}
