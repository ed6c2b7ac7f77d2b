// In-process serial lines under the virtual clock: a hub of named ports
// ("COM1", "COM2", ...), each a wire to a simulated device, and the TComPort
// backend that opens them.
#pragma once

#include "ComPort.h"
#include "DeviceLine.h"
#include "SimLatencyTimer.h"
#include "VirtualClock.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SimComBackend;

// One line between the tool's port and a device.
class SimWire : public DeviceLine {
  public:
    SimWire(VirtualClock& clock, uint32_t deviceBaud);

    void AttachDevice(SimDevice* device) { device_ = device; }

    // DeviceLine
    uint64_t NowUs() override { return clock_.NowUs(); }
    void After(uint64_t delayUs, std::function<void()> fn) override;
    void Send(const uint8_t* data, size_t count) override;
    uint32_t DeviceBaud() const override { return deviceBaud_; }
    void SetDeviceBaud(uint32_t baud) override { deviceBaud_ = baud; }
    TLineSettings HostLine() const override { return hostLine_; }
    bool HostOpen() const override { return host_ != nullptr; }

    // The device vanishes (a pulled adapter): the host's port reports it lost.
    void Vanish() override;
    bool Vanished() const { return vanished_; }

    // Bytes take their time on the wire (10 or 11 bits each at the line rate).
    bool modelTransmission = true;
    // The host's port is a USB adapter whose latency timer holds what the
    // device sends this long (0: a port that passes bytes at once).
    void SetAdapterLatencyUs(uint64_t us) { adapter_.latencyUs = us; }

    // Every byte in both directions with its virtual time, as sent.
    struct Record {
        uint64_t us;
        bool fromHost;
        std::vector<uint8_t> bytes;
    };
    std::vector<Record> log;
    uint64_t hostBytes = 0;
    uint64_t deviceBytes = 0;
    uint64_t deviceDelayUs = 0; // sum of the delays the devices asked for (their processing time)

  private:
    friend class SimComBackend;
    void HostWrite(const uint8_t* data, size_t count);
    uint64_t TransmitUs(size_t count, uint32_t baud) const;
    // Bytes from the device have come through the wire, the last at now.
    void Arrive(const std::vector<uint8_t>& bytes, uint32_t baud);
    void ReleaseHeldWhenDue();

    VirtualClock& clock_;
    uint32_t deviceBaud_;
    SimDevice* device_ = nullptr;
    SimComBackend* host_ = nullptr;
    TLineSettings hostLine_;
    uint64_t hostTxFreeUs_ = 0;
    uint64_t deviceTxFreeUs_ = 0;
    uint64_t generation_ = 0; // bytes in flight to a closed port are dropped
    SimLatencyTimer adapter_;
    uint64_t releaseAtUs_ = 0; // when a release of held bytes is scheduled for (0: none)
    bool vanished_ = false;
};

// The named ports of the simulated machine.
class SimPortHub {
  public:
    explicit SimPortHub(VirtualClock& clock) : clock_(clock) {}
    // Adds (or replaces) a port with a device listening at deviceBaud.
    SimWire& AddPort(const std::string& name, uint32_t deviceBaud = 19200);
    SimWire* Find(const std::string& name);
    std::vector<std::string> Names() const;
    VirtualClock& clock() { return clock_; }

  private:
    VirtualClock& clock_;
    std::map<std::string, std::unique_ptr<SimWire>> wires_;
};

// The TComPort backend over the hub.
class SimComBackend : public ComBackend {
  public:
    explicit SimComBackend(SimPortHub& hub) : hub_(hub) {}
    ~SimComBackend() override;

    bool Open(const std::string& portName, const TLineSettings& line, std::string& error) override;
    void Close() override;
    bool IsOpen() const override { return wire_ != nullptr; }
    void Apply(const TLineSettings& line) override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* data, int count) override;
    int InputCount() const override { return int(input_.size()); }
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}

    // Names of every open since creation, for tests of the scans.
    std::vector<std::string> opens;

  private:
    friend class SimWire;
    void Deliver(const std::vector<uint8_t>& bytes);
    void PostRxChar();

    SimPortHub& hub_;
    SimWire* wire_ = nullptr;
    std::deque<uint8_t> input_;
    bool rxPosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
