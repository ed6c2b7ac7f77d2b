// What the simulated microcontroller is, as its boot program tells it: its
// name and device code, its erase blocks and memory sizes, the clocks and bit
// rates it can run at, the answers to the inquiries, and the CRC of its user
// area. A description only: it knows nothing of frames or of the boot
// program's state.
#pragma once

#include "SimBootConfig.h"
#include "SimMcu.h"

#include <cstdint>
#include <optional>
#include <vector>

// An erase block: its first address and size.
struct SimBootBlock {
    uint32_t start;
    uint32_t size;
};

// The erase blocks of a user area from `base` to 0xFFFFFFFF, numbered as the
// boot program numbers them: from the top of the address space down.
std::vector<SimBootBlock> SimBootEraseBlocks(SimBootCpu cpu, uint32_t base);
// The user area sizes the part comes in, in bytes (each at least 256 KB: the
// reader/writer firmware needs that much).
std::vector<uint32_t> SimBootUserAreaSizes(SimBootCpu cpu);
// The four-character device code the device selection names.
const char* SimBootDeviceCode(SimBootCpu cpu);
// Sizes of the user boot area (none on an RX231) and of the data flash.
uint32_t SimBootUserBootSize(SimBootCpu cpu);
uint32_t SimBootDataFlashSize(SimBootCpu cpu);

// Whether the boot program's UART can run at this rate.
bool SimBootSupportedBitRate(uint32_t bps);
// The error the new bit rate selection gets for these clock settings (input
// in 0.01 MHz, the count of ratios, the two ratios); 0 for none.
uint8_t SimBootClockError(SimBootCpu cpu, uint16_t freq100, uint8_t ratioCount, uint8_t ratio1, uint8_t ratio2);

// The answer to an inquiry: its reply code and data, which go out as a data
// reply (its size in two bytes where `wideSize` is set: the erase block
// inquiry, whose list outgrows one byte on the larger parts). None for a
// command this device does not answer as an inquiry.
struct SimBootInquiryAnswer {
    uint8_t code;
    std::vector<uint8_t> data;
    bool wideSize = false;
};
// `flash` is the user area the device has, `blocks` its erase blocks.
std::optional<SimBootInquiryAnswer> SimBootInquiry(const SimBootConfig& config, uint8_t command, const SimFlash& flash,
                                                   const std::vector<SimBootBlock>& blocks);

// The device's CRC over its user area, from its first address up to
// 0xFFFFBFFF, as the CRC command reports it.
uint16_t SimBootFlashCrc(const SimFlash& flash);
