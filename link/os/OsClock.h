// The real clock without an event loop: the system's steady time, plain
// sleeps, and the attached serial port (ISerialInput) as the message pump.
// The command line runs on it; the port's backend attaches itself on open.
//
//   OsClock clock;
//   auto backend = std::make_unique<OsSerialBackend>(&clock, resolve);
//   TFlashWrRXCont cont(clock, std::move(backend), ...);
//
// WaitForInput ends as soon as the port has input (poll() on POSIX, a
// one-byte read with a time-out on Windows), and sleeps otherwise; nothing
// spins. On Windows the clock asks for the system's 1 ms timer resolution
// while it exists, so that a 10 ms wait lasts 10 ms and not a 15.6 ms tick.
#pragma once

#include "Clock.h"
#include "SerialInput.h"

class OsClock : public Clock, public ISerialInputHost {
  public:
    OsClock();
    ~OsClock() override;
    OsClock(const OsClock&) = delete;
    OsClock& operator=(const OsClock&) = delete;

    uint32_t GetTickCount() override;
    // Waits the full time; the port's input waits in the system's queue.
    void Sleep(uint32_t ms) override;
    // Delivers the attached port's input (bytes, line errors, a lost device).
    void ProcessMessages() override;
    // Up to `ms`, ended early by the attached port's input; without a port,
    // a plain sleep.
    void WaitForInput(uint32_t ms) override;

    void AttachInput(ISerialInput* input) override { input_ = input; }
    void DetachInput(ISerialInput* input) override {
        if (input_ == input) input_ = nullptr;
    }
    ISerialInput* AttachedInput() const { return input_; }

  private:
    ISerialInput* input_ = nullptr;
};
