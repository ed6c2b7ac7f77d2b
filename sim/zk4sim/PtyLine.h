// The device end of a pseudo-terminal in real time: the simulated devices
// hear what the tool writes to the terminal and answer through it. The rate
// the tool set on its side is read back from the terminal, so a tool at the
// wrong rate hears garbage, as on a real line.
#pragma once

#include "DeviceLine.h"
#include "SimEventLoop.h"
#include "SimLatencyTimer.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class PtyLine : public DeviceLine {
  public:
    PtyLine(SimEventLoop& loop, uint32_t deviceBaud);
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine() override;

    // False when no pseudo-terminal could be made; `error` says why.
    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath_; }
    void AttachDevice(SimDevice* device) { device_ = device; }

    // The device disappears: the terminal's device side closes and its name
    // goes; its number stays taken until the simulator exits.
    void Vanish() override;

    // Called with every chunk the tool wrote (before the device hears it).
    std::function<void(size_t totalBytes)> onHostBytes;

    // Faults of a line, each from the moment the device has heard `bytes`
    // bytes from the tool (0: never): it answers nothing any more; every
    // answer leaves `lateMs` late; the next answer has one byte changed (its
    // third, or its last when shorter), so its sum no longer fits.
    void SilentAfter(size_t bytes) { silentAfter_ = bytes; }
    void LateAfter(size_t bytes, uint32_t lateMs) {
        lateAfter_ = bytes;
        lateMs_ = lateMs;
    }
    void GarbleAfter(size_t bytes) { garbleAfter_ = bytes; }

    // Bytes take the time they take on a real line: 10 bits each at the rate
    // of their sender, one after another in each direction. Off, a pseudo-
    // terminal carries them at once.
    void SetLineRate(bool on) { lineRate_ = on; }

    // The tool's port is a USB adapter whose latency timer holds what the
    // device sends this long before passing it on (0: at once).
    void SetAdapterLatencyMs(uint32_t ms) { adapter_.latencyUs = uint64_t(ms) * 1000; }

    // DeviceLine
    uint64_t NowUs() override;
    void After(uint64_t delayUs, std::function<void()> fn) override;
    void Send(const uint8_t* data, size_t count) override;
    uint32_t DeviceBaud() const override { return deviceBaud_; }
    void SetDeviceBaud(uint32_t baud) override { deviceBaud_ = baud; }
    TLineSettings HostLine() const override;
    bool HostOpen() const override { return master_ >= 0; }

  private:
    // Bytes on their way in one direction, each chunk with the time its last
    // byte is through.
    struct Transit {
        uint64_t dueUs;
        std::vector<uint8_t> bytes;
        uint32_t baud;
    };
    void OnReadable();
    void Transmit(const uint8_t* data, size_t count);
    void Deliver(const uint8_t* data, size_t count, uint32_t hostBaud);
    // Bytes sent at txBaud have reached the tool's adapter, the last of them
    // at `lastUs`, each `byteUs` after the one before: heard at the tool's
    // rate, they go into the terminal once the adapter passes them on.
    void Arrive(const uint8_t* data, size_t count, uint32_t txBaud, uint64_t lastUs, uint64_t byteUs);
    void Write(const std::vector<uint8_t>& heard);
    // When a chunk of `count` bytes at `baud` is through, given when its
    // direction's line is free again.
    uint64_t Schedule(uint64_t& lineFreeUs, size_t count, uint32_t baud);
    void ArmTimer();
    void OnTimer();

    int master_ = -1;
    int slave_ = -1; // kept open so the terminal stays usable while no tool has it open
    std::string slavePath_;
    uint32_t deviceBaud_;
    SimDevice* device_ = nullptr;
    SimEventLoop& loop_;
    bool watched_ = false;
    size_t hostBytes_ = 0;
    size_t silentAfter_ = 0, lateAfter_ = 0, garbleAfter_ = 0;
    uint32_t lateMs_ = 0;
    bool garbled_ = false;
    bool lineRate_ = false;
    uint64_t hostLineFreeUs_ = 0, deviceLineFreeUs_ = 0;
    std::deque<Transit> toDevice_, toHost_;
    SimLatencyTimer adapter_;
    SimEventLoop::TimerId timer_ = 0; // 0: none armed
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
