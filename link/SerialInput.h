// How a clock waits for a serial port of the operating system and hands its
// input on, without an event loop of its own. The OS serial backends (link/os)
// implement ISerialInput and attach themselves, while open, to whatever
// implements ISerialInputHost: OsClock for the command line, and any other
// clock that pumps messages (the desktop program's on Windows) in the same way:
//
//   ProcessMessages: ... its own events ..., then input->DeliverInput();
//   WaitForInput(ms): input ? input->WaitForInput(ms) : an idle wait of ms.
//
// Both calls run on the thread that owns the port; nothing here starts a
// thread, so the received-bytes and lost-device handlers run inside the
// clock's calls, as the link core expects.
#pragma once

#include <cstdint>

class ISerialInput {
  public:
    virtual ~ISerialInput() = default;

    // Waits up to `ms` for input. Returns true as soon as bytes are waiting
    // or the device is gone (what DeliverInput would report now), false after
    // `ms` with nothing. Sleeps meanwhile: it never spins.
    virtual bool WaitForInput(uint32_t ms) = 0;

    // Hands the waiting bytes to the backend's rxChar, line errors to its
    // error, and a vanished device to its lost (once; the port is closed
    // then). Returns at once.
    virtual void DeliverInput() = 0;

    // POSIX: the open descriptor, readable (POLLIN, or POLLHUP once the
    // device is gone) exactly when WaitForInput would return true, for an
    // event loop that watches descriptors (a QSocketNotifier) and calls
    // DeliverInput when it fires. -1 when closed, and always on Windows.
    virtual int PollDescriptor() const { return -1; }
};

class ISerialInputHost {
  public:
    virtual ~ISerialInputHost() = default;
    // A port that opened; its input is the one waited for and delivered
    // from now on (one port at a time: a later one replaces it).
    virtual void AttachInput(ISerialInput* input) = 0;
    // The port closed (or is being destroyed): forget it, if it is the one.
    virtual void DetachInput(ISerialInput* input) = 0;
};
