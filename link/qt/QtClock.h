// The real clock: the system's steady time and Qt's event loop as the message pump.
#pragma once

#include "Clock.h"

class QEventLoop;

class QtClock : public Clock {
  public:
    QtClock() = default;

    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    void ProcessMessages() override;
    void WaitForInput(uint32_t ms) override;

    // Called by the serial backend when bytes arrive: ends a WaitForInput early.
    void NotifyInput();

  private:
    QEventLoop* waitLoop_ = nullptr;
    bool inputPending_ = false;
};
