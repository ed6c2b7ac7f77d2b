// The real clock: the system's steady time and Qt's event loop as the message pump.
//
// Two kinds of serial backend tell it about their input: QSerialPort's
// (NotifyInput from its readyRead), and the OS backends of link/os, which
// attach themselves through ISerialInputHost while open. With one attached,
// WaitForInput is the port's own wait (the window's events wait that long
// at most, 10 ms in a reply wait) and ProcessMessages hands the port's input
// on after Qt's events; that is how the desktop program talks to a COM port
// on Windows, where there is no QSerialPort.
#pragma once

#include "Clock.h"
#include "SerialInput.h"

class QEventLoop;

class QtClock : public Clock, public ISerialInputHost {
  public:
    QtClock() = default;

    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    void ProcessMessages() override;
    void WaitForInput(uint32_t ms) override;

    // Called by the serial backend when bytes arrive: ends a WaitForInput early.
    void NotifyInput();

    void AttachInput(ISerialInput* input) override { input_ = input; }
    void DetachInput(ISerialInput* input) override {
        if (input_ == input) input_ = nullptr;
    }

  private:
    ISerialInput* input_ = nullptr;
    QEventLoop* waitLoop_ = nullptr;
    bool inputPending_ = false;
};
