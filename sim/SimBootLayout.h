// The memory map of the simulated microcontroller, and what every part of its
// boot program shares about frames: the byte order, the SUM and the error
// codes.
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

// Programming goes in units of this many bytes; an address of all ones ends
// programming (and, on an RX231, erasure by address).
inline constexpr uint32_t Unit = 256;
inline constexpr uint32_t EndAddress = 0xFFFFFFFFu;

// Error codes of the boot program.
inline constexpr uint8_t ErrSum = 0x11;
inline constexpr uint8_t ErrDeviceCode = 0x21;
inline constexpr uint8_t ErrClockMode = 0x22;
inline constexpr uint8_t ErrBitRate = 0x24;
// Errors of the new bit rate selection that come from the clock settings.
inline constexpr uint8_t ErrInputFrequency = 0x25;
inline constexpr uint8_t ErrRatio = 0x26;
inline constexpr uint8_t ErrOperatingFrequency = 0x27;
inline constexpr uint8_t ErrBlockNumber = 0x29;
inline constexpr uint8_t ErrAddress = 0x2A;
inline constexpr uint8_t ErrLength = 0x2B;
inline constexpr uint8_t ErrErase = 0x51;
inline constexpr uint8_t ErrNotErased = 0x52;
inline constexpr uint8_t ErrWrite = 0x53;
inline constexpr uint8_t ErrSelection = 0x54;
inline constexpr uint8_t ErrIdCode = 0x61;
inline constexpr uint8_t ErrCommand = 0x80;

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

// The boot program's own checksum: every frame, SUM included, adds up to 0.
inline bool SumOk(const std::vector<uint8_t>& frame) {
    uint8_t s = 0;
    for (uint8_t b : frame) s = uint8_t(s + b);
    return s == 0;
}
// The SUM that makes `bytes` add up to 0.
inline uint8_t SumOf(const std::vector<uint8_t>& bytes) {
    uint8_t s = 0;
    for (uint8_t b : bytes) s = uint8_t(s + b);
    return uint8_t(-s);
}
} // namespace simboot
