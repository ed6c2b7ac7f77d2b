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
// Runs the event loop for `ms`; `current` points at the loop meanwhile so
// that it can be ended early.
void RunLoopFor(uint32_t ms, QEventLoop** current, QEventLoop::ProcessEventsFlags flags) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(ms));
    if (current) *current = &loop;
    loop.exec(flags);
    if (current) *current = nullptr;
}
} // namespace

void QtClock::Sleep(uint32_t ms) {
    // Long settles (3 s per scan attempt, 4 s after a bit-rate change) keep
    // the window alive: it repaints, shows the status-bar hints under the
    // pointer and hears a close request at once. The front end holds back
    // the commands that would start another exchange meanwhile, as it does
    // during the reply waits' message pumping.
    RunLoopFor(ms, nullptr, QEventLoop::AllEvents);
}

void QtClock::ProcessMessages() {
    inputPending_ = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (input_) input_->DeliverInput();
}

void QtClock::WaitForInput(uint32_t ms) {
    if (input_) {
        input_->WaitForInput(ms);
        return;
    }
    if (inputPending_) {
        inputPending_ = false;
        return;
    }
    RunLoopFor(ms, &waitLoop_, QEventLoop::ExcludeUserInputEvents);
    inputPending_ = false;
}

void QtClock::NotifyInput() {
    inputPending_ = true;
    if (waitLoop_) waitLoop_->quit();
}
