// The flash of the simulated microcontroller as its boot program erases,
// programs and reads it: the user area (shared with the reader/writer
// firmware, which runs from it), the user boot area, the data flash, the
// erase blocks and their lock bits.
#pragma once

#include "SimBootDevice.h"
#include "SimMcu.h"

#include <cstdint>
#include <vector>

class SimBootMemory {
  public:
    enum class Area { UserArea, UserBoot };

    SimBootMemory(SimFlash& flash, SimBootCpu cpu);

    // The erase block holding `address`: its number, or -1 outside the user area.
    int BlockIndex(uint32_t address) const;
    size_t BlockCount() const { return blocks_.size(); }
    const SimBootBlock& Block(int block) const { return blocks_[size_t(block)]; }
    const std::vector<SimBootBlock>& Blocks() const { return blocks_; }
    const SimFlash& Flash() const { return flash_; }

    // Lock bits: a locked block refuses erasure and programming while the
    // lock bits are enabled; erasing a block clears its bit.
    bool lockBitsEnabled = true;
    bool Locked(int block) const { return block >= 0 && locked_[size_t(block)]; }
    bool WriteProtected(int block) const { return lockBitsEnabled && Locked(block); }
    void Lock(int block) { locked_[size_t(block)] = true; }

    void Erase(int block);

    // Whether `size` bytes from `address` lie in the area.
    bool Holds(Area area, uint32_t address, uint64_t size) const;
    // Whether every byte of the area, or of the unit at `address`, is erased.
    bool Blank(Area area) const;
    bool UnitBlank(Area area, uint32_t address) const;
    // Writes one 256-byte unit; the caller has checked the address.
    void Program(Area area, uint32_t address, const uint8_t* unit);
    // Bytes as they stand; the caller has checked the range.
    std::vector<uint8_t> Read(Area area, uint32_t address, uint32_t size) const;

    // Byte sums of the areas, as the sum check commands report them.
    uint32_t Sum(Area area) const;
    uint32_t DataFlashSum() const;
    uint32_t DataFlashSize() const { return uint32_t(dataFlash_.size()); }

    uint16_t Crc() const { return SimBootFlashCrc(flash_); }

  private:
    std::vector<uint8_t>& Bytes(Area area) { return area == Area::UserBoot ? userBoot_ : flash_.bytes; }
    const std::vector<uint8_t>& Bytes(Area area) const { return area == Area::UserBoot ? userBoot_ : flash_.bytes; }
    uint32_t Base(Area area) const;

    SimFlash& flash_;
    std::vector<SimBootBlock> blocks_;
    std::vector<bool> locked_;
    std::vector<uint8_t> userBoot_;
    std::vector<uint8_t> dataFlash_;
};
