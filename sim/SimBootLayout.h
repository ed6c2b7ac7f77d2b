// The memory map of the simulated microcontroller and the byte order of its
// boot program's frames, shared by the parts of the boot program.
#pragma once

#include "SimMcu.h"

#include <cstdint>
#include <vector>

namespace simboot {
inline constexpr uint32_t UserAreaEnd = 0xFFFFFFFFu;
inline constexpr uint32_t CrcEnd = 0xFFFFBFFFu;
inline constexpr uint32_t UserBootBase = 0xFF7FC000u;
inline constexpr uint32_t UserBootSize = 0x4000u;
inline constexpr uint32_t DataFlashBase = 0x00100000u;

// Errors of the new bit rate selection that come from the clock settings.
inline constexpr uint8_t ErrInputFrequency = 0x25;
inline constexpr uint8_t ErrRatio = 0x26;
inline constexpr uint8_t ErrOperatingFrequency = 0x27;

// Most significant byte first.
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
inline void PutBe16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
} // namespace simboot
