// A COM port through the Win32 calls, behind TComPort, without Qt.
//
// - Opens "\\.\COMn" (COM1 to COM255; Win32SerialNames.h) with CreateFileW,
//   not overlapped, for this program alone; names go through the
//   wide-character calls, so a port-map entry in Japanese opens too.
// - The line (rate, 8N1, parity, flow control, and the modem lines as the
//   tool last set them) goes in through the DCB before any other call: under
//   Wine the pseudo-terminal behind a port stays in cooked mode until then.
// - Input is read without WaitCommEvent, which Wine does not carry over a
//   pseudo-terminal: WaitForInput reads one byte with a total time-out
//   (ReadIntervalTimeout = ReadTotalTimeoutMultiplier = MAXDWORD,
//   ReadTotalTimeoutConstant = the wait), which returns when a byte arrives,
//   and keeps that byte for the next Read; Read asks ClearCommError how many
//   bytes are queued and reads exactly those, which returns at once (Wine
//   returns early only once the whole count asked for has arrived).
// - Writes are flushed (FlushFileBuffers) before Write returns.
// - A vanished device is reported once through `lost`, from DeliverInput:
//   any failed read, write or ClearCommError but a time-out (under Wine, a
//   read whose pseudo-terminal has closed returns nothing after its full
//   time-out and ClearCommError then fails with ERROR_NOT_READY).
// - RTS and DTR that the device refuses (Wine's pseudo-terminals:
//   ERROR_NOT_SUPPORTED) are no failure.
//
// For a clock with an event loop of its own (the desktop program's QtClock on
// Windows): there is no descriptor to watch and no thread here. QtClock is
// an ISerialInputHost: made with `Win32SerialBackend(&qtClock, resolve)`, the
// backend attaches itself while open, QtClock's WaitForInput(ms) is then
// this backend's WaitForInput(ms) (a blocking read of at most `ms`; the
// window's events wait that long at most) and its ProcessMessages calls
// DeliverInput() after processEvents(). Bytes that arrive while no reply
// wait runs (in a Sleep, say) stay in the driver's queue until the next
// ProcessMessages, as Clock.h has it; a port pulled out meanwhile is noticed
// there too.
// (A reader thread would not do: Windows runs the calls on a non-overlapped
// handle one at a time, so every write would wait for the read in progress.)
#pragma once

#include "ComPort.h"
#include "SerialInput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Win32SerialBackend : public ComBackend, public ISerialInput {
  public:
    // host: the clock that waits for this port (may be null); the backend
    // attaches itself while open. resolve: the system name or device path of
    // a COM name (empty: the COM name itself is opened).
    explicit Win32SerialBackend(ISerialInputHost* host = nullptr,
                                std::function<std::string(const std::string&)> resolve = {});
    ~Win32SerialBackend() override;
    Win32SerialBackend(const Win32SerialBackend&) = delete;
    Win32SerialBackend& operator=(const Win32SerialBackend&) = delete;

    bool Open(const std::string& portName, const TLineSettings& line, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != nullptr; }
    void Apply(const TLineSettings& line) override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* data, int count) override;
    int InputCount() const override;
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;
    std::string OpenFailureReason() const override { return openFailureReason_; }

    bool WaitForInput(uint32_t ms) override;
    void DeliverInput() override;

    // What is open ("\\.\COM5"; empty when closed).
    const std::string& DevicePath() const { return path_; }

  private:
    bool ApplyDcb(const TLineSettings& line, uint32_t& code);
    bool SetReadTimeout(uint32_t ms);
    // Queued bytes in the driver (ClearCommError); -1 when the device is gone.
    int Queued() const;
    void MarkGone(uint32_t code) const;
    void ReportLost();

    ISerialInputHost* host_;
    std::function<std::string(const std::string&)> resolve_;
    void* handle_ = nullptr; // the port's HANDLE; null when closed
    std::string path_;
    TLineSettings line_;
    bool rts_ = false, dtr_ = false; // as the tool last set them; the DCB keeps them
    uint32_t readTimeout_ = 0;       // ReadTotalTimeoutConstant in force
    std::vector<uint8_t> held_;      // read by WaitForInput, not yet by Read
    std::string openFailureReason_;
    mutable bool gone_ = false;
    mutable uint32_t goneCode_ = 0;
    mutable unsigned pendingErrors_ = 0; // line errors not yet reported
};
