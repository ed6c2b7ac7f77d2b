// The boot program of the simulated RX microcontroller (RX231, RX630 or
// RX63T): bit-rate matching, inquiries, device, clock and bit-rate selection,
// ID code protection, then the commands of the programming/erasure state
// (erase, 256-byte programming, memory read, lock bits, sum checks, the CRC
// command) and the reset back into the firmware. It talks only through its
// DeviceLine, so the same model runs under the virtual clock and on a
// pseudo-terminal.
//
// This file holds the protocol's states and answers. Its parts: the frames
// come from the decoder (SimBootDecoder), the flash is SimBootMemory, what
// the device is comes from SimBootDevice, and the faults a test switches on
// in its configuration strike through SimBootFaults.
#pragma once

#include "DeviceLine.h"
#include "SimBootConfig.h"
#include "SimBootDecoder.h"
#include "SimBootDevice.h"
#include "SimBootFaults.h"
#include "SimBootMemory.h"
#include "SimMcu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SimBootRx : public SimBootProgram {
  public:
    SimBootRx(DeviceLine& line, SimFlash& flash, SimBootConfig config = {});
    ~SimBootRx() override;
    SimBootRx(const SimBootRx&) = delete;
    SimBootRx& operator=(const SimBootRx&) = delete;

    SimBootConfig config;

    // SimBootProgram
    void Enter() override;
    // SimDevice
    void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) override;

    // What a test can look at.
    bool Running() const { return phase_ != Phase::Off; }
    // The boot program's status code (0x11 waiting for the device selection ... 0x5F erase blocks).
    uint8_t StatusCode() const;
    uint8_t LastError() const { return lastError_; }
    bool LockBitsEnabled() const { return memory_.lockBitsEnabled; }
    bool BlockLocked(uint32_t address) const { return memory_.Locked(memory_.BlockIndex(address)); }
    // Command bytes of every whole frame heard, and the ID codes checked, since Enter().
    std::vector<uint8_t> commands;
    int idCodesHeard = 0;
    // Bytes that arrived while the UART was switching to a new bit rate.
    uint64_t lostWhileSwitching = 0;

    // The device's CRC over the user area up to 0xFFFFBFFF, as the CRC command reports it.
    uint16_t FlashCrc() const { return memory_.Crc(); }

  private:
    enum class Phase {
        Off,
        Matching,
        MatchEnd,
        DeviceSelect,
        ClockMode,
        BitRate,
        BitRateConfirm,
        Transition,
        IdCode,
        Commands,
        ProgramData,
        EraseBlocks,
    };
    using Area = SimBootMemory::Area;

    void Match(const uint8_t* data, size_t count, uint32_t hostBaud);
    void MatchEnd(const std::vector<uint8_t>& heard);
    void Parse();
    void Handle(const std::vector<uint8_t>& frame);
    void HandleSelection(const std::vector<uint8_t>& frame);
    void HandleCommand(const std::vector<uint8_t>& frame);
    void HandleRead(const std::vector<uint8_t>& frame);
    void HandleProgram(const std::vector<uint8_t>& frame);
    void HandleErase(const std::vector<uint8_t>& frame);
    void Reset();

    void Reply(std::vector<uint8_t> bytes, uint64_t delayUs = 0, std::function<void()> afterSend = {});
    void Ack(uint8_t ack = 0x06, uint64_t delayUs = 0);
    void Error(uint8_t command, uint8_t code);
    void DataReply(uint8_t code, const std::vector<uint8_t>& data, bool wideSize = false);

    bool IsRx231() const { return config.cpu == SimBootCpu::RX231; }

    DeviceLine& line_;
    SimBootMemory memory_;
    SimBootFaults faults_{config};
    SimBootDecoder decoder_;
    Phase phase_ = Phase::Off;
    Area target_ = Area::UserArea;
    int zeros_ = 0;
    uint64_t busyUntilUs_ = 0;
    uint64_t switchingUntilUs_ = 0;
    uint64_t generation_ = 0;
    uint8_t currentCommand_ = 0;
    bool matchRefused_ = false;
    uint8_t lastError_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
