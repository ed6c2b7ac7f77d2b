// A serial port through termios, behind TComPort: real ports, USB adapters
// and pseudo-terminals, without Qt.
//
// - Opens the device a COM name resolves to (a name that is already a path is
//   opened as it is), non-blocking, raw 8N1 at the line's rate, parity and
//   flow control; the component's rates without a termios constant (14400,
//   56000, 128000, 256000) go through termios2 on Linux.
// - Exclusive use: TIOCEXCL (the kernel refuses every later open of the
//   device by a program without CAP_SYS_ADMIN, whatever locking convention
//   it follows) and flock on the device (refuses root, and the programs that
//   ask flock before they open). No UUCP lock file: those go stale with a
//   killed program and need process checks to be read right; two runs of
//   this tool keep each other out with the port lock (PortLock.h) besides.
// - Writes are handed to the system whole before Write returns (no drain: a
//   pseudo-terminal has no wire, and a reply cannot come before its frame).
// - A device that vanishes (a pseudo-terminal's other side closed, a USB
//   adapter pulled) is reported once through `lost`, from DeliverInput.
// - RTS and DTR that the device refuses (a pseudo-terminal: ENOTTY) are no
//   failure.
// - On Linux the driver is asked for low latency after the open
//   (PosixLowLatency.h); what came of it goes to `note` once per device and
//   outcome.
#pragma once

#include "ComPort.h"
#include "PosixLowLatency.h"
#include "SerialInput.h"

#include <functional>
#include <string>

class PosixSerialBackend : public ComBackend, public ISerialInput {
  public:
    // host: the clock that waits for this port (may be null); the backend
    // attaches itself while open. resolve: the device path of a COM name
    // (empty: no such port).
    // ioctl: the driver calls of the low-latency request (the system's when
    // empty).
    explicit PosixSerialBackend(ISerialInputHost* host = nullptr,
                                std::function<std::string(const std::string&)> resolve = {},
                                SerialIoctl ioctl = {});
    ~PosixSerialBackend() override;
    PosixSerialBackend(const PosixSerialBackend&) = delete;
    PosixSerialBackend& operator=(const PosixSerialBackend&) = delete;

    bool Open(const std::string& portName, const TLineSettings& line, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    void Apply(const TLineSettings& line) override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* data, int count) override;
    int InputCount() const override;
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;
    std::string OpenFailureReason() const override { return openFailureReason_; }

    bool WaitForInput(uint32_t ms) override;
    void DeliverInput() override;
    int PollDescriptor() const override { return fd_; }

    // The device that is open (empty when closed).
    const std::string& DevicePath() const { return path_; }

  private:
    void MarkGone(int systemError) const;
    void ReportLost();
    unsigned TakeLineErrors();

    ISerialInputHost* host_;
    std::function<std::string(const std::string&)> resolve_;
    SerialIoctl ioctl_;
    TLowLatency lowLatency_;  // what the request did at this open
    std::string lastNote_;    // the last line given to `note`
    int fd_ = -1;
    std::string path_;
    TLineSettings line_;
    std::string openFailureReason_;
    mutable bool gone_ = false;      // the device vanished; reported at the next DeliverInput
    mutable int goneError_ = 0;      // the system's code that told (0: a hang-up)
    unsigned pendingErrors_ = 0;     // line errors not yet reported
    bool countersKnown_ = false;     // the driver keeps line-error counters
    int counters_[5] = {};           // frame, overrun, parity, break, buffer overrun
};
