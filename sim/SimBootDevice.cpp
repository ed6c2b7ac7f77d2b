#include "SimBootDevice.h"
#include "SimBootLayout.h"

#include <iterator>
#include <string>

using namespace simboot;

namespace {
// The RX630 and RX63T boot programs run from the main clock: an input of
// 8.00 to 16.00 MHz, the system and the peripheral clock each that input
// multiplied by 1, 2, 4 or 8, the system clock within 8.00 to 100.00 MHz and
// the peripheral clock within 8.00 to 50.00 MHz. The ratio and frequency
// inquiries answer from these numbers, and the new bit rate selection
// checks against the same ones.
constexpr uint16_t Rx600InputMin = 800;
constexpr uint16_t Rx600InputMax = 1600;
constexpr uint8_t Rx600Ratios[] = {1, 2, 4, 8};
struct ClockRange {
    uint16_t min, max; // 0.01 MHz
};
constexpr ClockRange Rx600Clocks[] = {{800, 10000}, {800, 5000}}; // system, peripheral

bool Rx600Ratio(uint8_t r) {
    for (uint8_t offered : Rx600Ratios)
        if (r == offered) return true;
    return false;
}
} // namespace

uint8_t SimBootClockError(SimBootCpu cpu, uint16_t freq100, uint8_t ratioCount, uint8_t ratio1, uint8_t ratio2) {
    // The RX231's boot program runs from its on-chip oscillator: the
    // frequency field is a placeholder and the ratios fixed, so its only
    // check of this command is the bit rate. (The tool sends 0, 2 and 1.)
    if (cpu == SimBootCpu::RX231) return 0;
    if (freq100 < Rx600InputMin || freq100 > Rx600InputMax) return ErrInputFrequency;
    if (ratioCount != 2 || !Rx600Ratio(ratio1) || !Rx600Ratio(ratio2)) return ErrRatio;
    const uint8_t ratios[] = {ratio1, ratio2};
    for (size_t k = 0; k < 2; ++k) {
        const uint32_t clock = uint32_t(freq100) * ratios[k];
        if (clock < Rx600Clocks[k].min || clock > Rx600Clocks[k].max) return ErrOperatingFrequency;
    }
    return 0;
}

bool SimBootSupportedBitRate(uint32_t bps) {
    for (uint32_t r : {9600u, 19200u, 38400u, 57600u, 115200u})
        if (bps == r) return true;
    return false;
}

std::vector<SimBootBlock> SimBootEraseBlocks(SimBootCpu cpu, uint32_t base) {
    std::vector<SimBootBlock> blocks;
    if (cpu == SimBootCpu::RX231) {
        // 2 KB blocks, numbered from the top of the user area down.
        for (uint64_t a = 0xFFFFF800u; a >= base; a -= 0x800u) blocks.push_back({uint32_t(a), 0x800u});
        return blocks;
    }
    // From the top down: blocks 0-7 are 4 KB, 8-23 8 KB and 24-29 16 KB (the
    // 256 KB part ends there, at 0xFFFC0000); the larger parts go on with
    // 32 KB blocks (30-37) down to 0xFFF80000, then 64 KB blocks.
    uint64_t a = 0x100000000ull;
    for (int b = 0; a > base; ++b) {
        const uint32_t size = b < 8 ? 0x1000u : b < 24 ? 0x2000u : b < 30 ? 0x4000u : b < 38 ? 0x8000u : 0x10000u;
        a -= size;
        blocks.push_back({uint32_t(a), size});
    }
    return blocks;
}

std::vector<uint32_t> SimBootUserAreaSizes(SimBootCpu cpu) {
    constexpr uint32_t K = 1024;
    switch (cpu) {
    case SimBootCpu::RX231: return {256 * K, 384 * K, 512 * K};
    case SimBootCpu::RX630: return {256 * K, 384 * K, 512 * K, 768 * K, 1024 * K, 1536 * K, 2048 * K};
    case SimBootCpu::RX63T: return {256 * K, 384 * K, 512 * K};
    }
    return {};
}

const char* SimBootDeviceCode(SimBootCpu cpu) {
    switch (cpu) {
    case SimBootCpu::RX231: return "8a02";
    case SimBootCpu::RX630: return "7505";
    case SimBootCpu::RX63T: return "7n05";
    }
    return "";
}

uint32_t SimBootUserBootSize(SimBootCpu cpu) { return cpu == SimBootCpu::RX231 ? 0 : UserBootSize; }

uint32_t SimBootDataFlashSize(SimBootCpu cpu) { return cpu == SimBootCpu::RX231 ? 0x2000 : 0x8000; }

std::optional<SimBootInquiryAnswer> SimBootInquiry(const SimBootConfig& config, uint8_t command, const SimFlash& flash,
                                                   const std::vector<SimBootBlock>& blocks) {
    const bool rx231 = config.cpu == SimBootCpu::RX231;
    std::vector<uint8_t> d;
    switch (command) {
    case 0x20: {
        const std::string name = config.cpu == SimBootCpu::RX231   ? "RX231"
                                 : config.cpu == SimBootCpu::RX630 ? "RX630"
                                                                   : "RX63T";
        d.push_back(1);
        d.push_back(uint8_t(4 + name.size()));
        for (const char* p = SimBootDeviceCode(config.cpu); *p; ++p) d.push_back(uint8_t(*p));
        d.insert(d.end(), name.begin(), name.end());
        return SimBootInquiryAnswer{0x30, d};
    }
    case 0x21:
    case 0x22:
    case 0x23:
        // The RX231 has no clock to choose: no clock modes, ratios or
        // operating frequencies to tell (a command error).
        if (rx231) return std::nullopt;
        if (command == 0x21) return SimBootInquiryAnswer{0x31, config.clockModes};
        d.push_back(uint8_t(std::size(Rx600Clocks)));
        if (command == 0x22) {
            for (size_t k = 0; k < std::size(Rx600Clocks); ++k) {
                d.push_back(uint8_t(std::size(Rx600Ratios)));
                d.insert(d.end(), std::begin(Rx600Ratios), std::end(Rx600Ratios));
            }
            return SimBootInquiryAnswer{0x32, d};
        }
        for (const ClockRange& r : Rx600Clocks) PutBe16(d, r.min), PutBe16(d, r.max);
        return SimBootInquiryAnswer{0x33, d};
    case 0x24:
        if (rx231) return SimBootInquiryAnswer{0x34, {0x00}};
        d.push_back(1);
        PutBe32(d, UserBootBase), PutBe32(d, UserBootBase + UserBootSize - 1);
        return SimBootInquiryAnswer{0x34, d};
    case 0x25:
        d.push_back(1);
        PutBe32(d, flash.base), PutBe32(d, UserAreaEnd);
        return SimBootInquiryAnswer{0x35, d};
    case 0x26:
        // The erase blocks, in the order of their numbers (the numbers the
        // erase command takes): count, then first and last address of each.
        // The RX231 erases by address and has no block numbers to tell.
        if (rx231) return std::nullopt;
        d.push_back(uint8_t(blocks.size()));
        for (const SimBootBlock& b : blocks) PutBe32(d, b.start), PutBe32(d, b.start + b.size - 1);
        return SimBootInquiryAnswer{0x36, d, true};
    case 0x27: return SimBootInquiryAnswer{0x37, {0x01, 0x00}};
    case 0x2A: return SimBootInquiryAnswer{0x3A, {0x21}};
    case 0x2B:
        d.push_back(1);
        PutBe32(d, DataFlashBase), PutBe32(d, DataFlashBase + SimBootDataFlashSize(config.cpu) - 1);
        return SimBootInquiryAnswer{0x3B, d};
    default: return std::nullopt;
    }
}

uint16_t SimBootFlashCrc(const SimFlash& flash) {
    // CRC-16/X-25 bit by bit: reflected polynomial 0x8408, register 0xFFFF,
    // complemented at the end.
    uint16_t reg = 0xFFFF;
    for (uint32_t a = flash.base;; ++a) {
        reg ^= flash.At(a);
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0x8408) : uint16_t(reg >> 1);
        if (a == CrcEnd) break;
    }
    return uint16_t(~reg);
}
