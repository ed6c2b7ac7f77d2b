/*
 * Implements the clock on the system's steady time and sleep calls, and passes message and input
 * waits to the attached port when there is one.
 */
#include "OsClock.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>
#else
#include <cerrno>
#include <ctime>
#endif

OsClock::OsClock() {
#ifdef _WIN32
    timeBeginPeriod(1);
#endif
}

OsClock::~OsClock() {
#ifdef _WIN32
    timeEndPeriod(1);
#endif
}

uint32_t OsClock::GetTickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967295 ms, about 49.7
    // days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void OsClock::Sleep(uint32_t ms) {
#ifdef _WIN32
    ::Sleep(ms);
#else
    // The whole time, whatever signal interrupts it.
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}

void OsClock::ProcessMessages() {
    if (input_) input_->DeliverInput();
}

void OsClock::WaitForInput(uint32_t ms) {
    if (input_)
        input_->WaitForInput(ms);
    else
        Sleep(ms);
}
