// The faults a test switches on in a simulated boot program's configuration,
// as they strike: a frame lost, answered late, garbled or refused, the device
// vanishing, a flash block or unit that will not take an erase or a write, a
// memory read refused or answering a wrong byte, a CRC that lies. The boot
// program asks here at each point where a fault can strike.
#pragma once

#include "SimBootConfig.h"
#include "SimBootMemory.h"

#include <cstdint>
#include <optional>
#include <vector>

class SimBootFaults {
  public:
    explicit SimBootFaults(SimBootConfig& config) : config_(config) {}

    // Frames of this command are lost unheard.
    bool Silences(uint8_t command) const { return config_.silentCommand && *config_.silentCommand == command; }
    // The fault that hits this frame of `command`, counting it.
    std::optional<SimBootFault> Take(uint8_t command);
    // The error code a refused frame of `command` gets.
    static uint8_t RefusalCode(uint8_t command);

    // A late or garbling fault that hit the frame being handled strikes its
    // answers until the frame is done.
    void Strike(const SimBootFault& fault);
    void FrameDone();
    uint64_t LateUs() const { return lateUs_; }
    // An answer to `command` as it reaches the line.
    void Mangle(std::vector<uint8_t>& answer, uint8_t command) const;

    // The bit-rate matching's 0x55 is answered 0xFF.
    bool FailsMatch() const { return config_.matchFails; }
    // Erasing the block of this number fails (erase by number), or the
    // block of `memory` that holds the configured address (erase by address).
    bool RefusesEraseBlock(int block) const { return config_.refuseEraseBlock && *config_.refuseEraseBlock == block; }
    bool RefusesEraseAt(const SimBootMemory& memory, int block) const {
        return config_.refuseEraseAddress && memory.BlockIndex(*config_.refuseEraseAddress) == block;
    }
    // Programming the unit holding `address` fails.
    bool RefusesProgram(uint32_t address) const;
    // A read of the user area from `address`, `size` bytes long, is refused,
    // or answers one byte changed (`bytes` are the bytes read).
    bool RefusesRead(uint32_t address, uint32_t size) const { return Covers(config_.refuseReadAddress, address, size); }
    void CorruptRead(std::vector<uint8_t>& bytes, uint32_t address) const;
    // The CRC the CRC command reports for a flash whose CRC is `crc`.
    uint16_t ReportedCrc(uint16_t crc) const { return config_.wrongCrc ? uint16_t(crc ^ 0x5A5A) : crc; }

  private:
    static bool Covers(const std::optional<uint32_t>& at, uint32_t address, uint64_t size) {
        return at && *at >= address && uint64_t(*at) < uint64_t(address) + size;
    }

    SimBootConfig& config_;
    uint64_t lateUs_ = 0;
    std::optional<size_t> garbleIndex_;
};
