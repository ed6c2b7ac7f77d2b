#include "QtClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

uint32_t QtClock::GetTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void QtClock::Sleep(uint32_t ms) {
    // The window keeps painting during long settles; user input waits, as the
    // update disables the window anyway.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(ms));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void QtClock::ProcessMessages() {
    inputPending_ = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtClock::WaitForInput(uint32_t ms) {
    if (inputPending_) {
        inputPending_ = false;
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(ms));
    waitLoop_ = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waitLoop_ = nullptr;
    inputPending_ = false;
}

void QtClock::NotifyInput() {
    inputPending_ = true;
    if (waitLoop_) waitLoop_->quit();
}
