#include "QtClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

uint32_t QtClock::GetTickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
// Runs the event loop for `ms` without user input; `current` points at the
// loop meanwhile so that it can be ended early.
void RunLoopFor(uint32_t ms, QEventLoop** current) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(ms));
    if (current) *current = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (current) *current = nullptr;
}
} // namespace

void QtClock::Sleep(uint32_t ms) {
    // The window keeps painting during long settles; user input waits, as the
    // update disables the window anyway.
    RunLoopFor(ms, nullptr);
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
    RunLoopFor(ms, &waitLoop_);
    inputPending_ = false;
}

void QtClock::NotifyInput() {
    inputPending_ = true;
    if (waitLoop_) waitLoop_->quit();
}
