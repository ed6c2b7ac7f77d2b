// The one clock of the tool. Everything that waits asks it, so that the
// desktop and command-line programs run in real time and the tests in
// virtual time.
#pragma once

#include <cstdint>

class Clock {
  public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, 32 bits, wrapping to 0 after
    // 2^32 - 1 (the system tick count).
    virtual uint32_t GetTickCount() = 0;

    // Waits the full time. Received bytes are not handed to the link meanwhile
    // (they wait in the port's input queue until the next ProcessMessages).
    virtual void Sleep(uint32_t ms) = 0;

    // Lets pending messages run: received-bytes and line-error events of the
    // serial port, window repaints.
    virtual void ProcessMessages() = 0;

    // Waits up to `ms`, but returns as soon as the serial port has input that
    // ProcessMessages would deliver. Used for the 10 ms pause of the reply waits.
    virtual void WaitForInput(uint32_t ms) = 0;
};
