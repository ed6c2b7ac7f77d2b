/*
 * Keeps the flash as plain byte vectors in which 0xFF means erased. The user area is the SimFlash
 * handed in by reference, so erasing and programming change the caller's copy, while the user boot
 * area and data flash belong to this object. Callers pass absolute addresses, and Program, Read
 * and UnitBlank index without a range check, so Holds has to come first.
 */
#include "SimBootMemory.h"
#include "SimBootLayout.h"

#include <algorithm>

using namespace simboot;

namespace {
bool AllErased(const uint8_t* from, const uint8_t* to) {
    return std::all_of(from, to, [](uint8_t b) { return b == 0xFF; });
}

uint32_t Sum32(const std::vector<uint8_t>& bytes) {
    uint32_t s = 0;
    for (uint8_t b : bytes) s += b;
    return s;
}
} // namespace

SimBootMemory::SimBootMemory(SimFlash& flash, SimBootCpu cpu)
    : flash_(flash), blocks_(SimBootEraseBlocks(cpu, flash.base)), locked_(blocks_.size(), false),
      userBoot_(SimBootUserBootSize(cpu), 0xFF), dataFlash_(SimBootDataFlashSize(cpu), 0xFF) {}

int SimBootMemory::BlockIndex(uint32_t address) const {
    if (address < flash_.base) return -1;
    // Compares the offset, because the end of the topmost block wraps to 0 in 32 bits: 0xFFFFFFFF
    // - 0xFFFFF800 = 0x7FF, below 0x800.
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (address >= blocks_[i].start && address - blocks_[i].start < blocks_[i].size) return int(i);
    return -1;
}

void SimBootMemory::Erase(int block) {
    const SimBootBlock& b = blocks_[size_t(block)];
    // A block starting below the flash base has no bytes here, so just its lock bit is cleared.
    if (b.start >= flash_.base) std::fill_n(flash_.bytes.begin() + (b.start - flash_.base), b.size, uint8_t(0xFF));
    locked_[size_t(block)] = false;
}

uint32_t SimBootMemory::Base(Area area) const { return area == Area::UserBoot ? UserBootBase : flash_.base; }

bool SimBootMemory::Holds(Area area, uint32_t address, uint64_t size) const {
    const uint64_t base = Base(area);
    // Added in 64 bits: 0xFFFFFF00 + 0x100 would wrap to 0 and pass.
    return address >= base && uint64_t(address) + size <= base + Bytes(area).size();
}

bool SimBootMemory::Blank(Area area) const {
    const std::vector<uint8_t>& mem = Bytes(area);
    return AllErased(mem.data(), mem.data() + mem.size());
}

bool SimBootMemory::UnitBlank(Area area, uint32_t address) const {
    const uint8_t* cell = &Bytes(area)[address - Base(area)];
    return AllErased(cell, cell + Unit);
}

void SimBootMemory::Program(Area area, uint32_t address, const uint8_t* unit) {
    std::copy(unit, unit + Unit, Bytes(area).begin() + (address - Base(area)));
}

std::vector<uint8_t> SimBootMemory::Read(Area area, uint32_t address, uint32_t size) const {
    const auto from = Bytes(area).begin() + (address - Base(area));
    return std::vector<uint8_t>(from, from + size);
}

uint32_t SimBootMemory::Sum(Area area) const { return Sum32(Bytes(area)); }

uint32_t SimBootMemory::DataFlashSum() const { return Sum32(dataFlash_); }
