// What the simulated microcontroller is, as its boot program tells it: its
// erase blocks, its device code, the answers to the inquiries, and the CRC of
// its user area.
#include "SimBootLayout.h"
#include "SimBootRx.h"

#include <string>

using namespace simboot;

std::vector<SimBootRx::Block> SimBootRx::EraseBlocks(SimBootCpu cpu) {
    std::vector<Block> blocks;
    if (cpu == SimBootCpu::RX231) {
        // 2 KB blocks, numbered from the top of the user area down.
        for (uint32_t a = 0xFFFFF800u; a >= SimUserAreaBase; a -= 0x800u) blocks.push_back({a, 0x800u});
        return blocks;
    }
    // Blocks 0-7 are 4 KB, 8-23 8 KB and 24-29 16 KB, from the top down.
    uint32_t a = 0;
    for (int b = 0; b < 30; ++b) {
        const uint32_t size = b < 8 ? 0x1000u : b < 24 ? 0x2000u : 0x4000u;
        a -= size;
        blocks.push_back({a, size});
    }
    return blocks;
}

const char* SimBootRx::DeviceCode() const {
    switch (config.cpu) {
    case SimBootCpu::RX231: return "8a02";
    case SimBootCpu::RX630: return "7505";
    case SimBootCpu::RX63T: return "7n05";
    }
    return "";
}

bool SimBootRx::Inquiry(uint8_t command) {
    std::vector<uint8_t> d;
    switch (command) {
    case 0x20: {
        const std::string name = config.cpu == SimBootCpu::RX231   ? "RX231"
                                 : config.cpu == SimBootCpu::RX630 ? "RX630"
                                                                   : "RX63T";
        d.push_back(1);
        d.push_back(uint8_t(4 + name.size()));
        for (const char* p = DeviceCode(); *p; ++p) d.push_back(uint8_t(*p));
        d.insert(d.end(), name.begin(), name.end());
        DataReply(0x30, d);
        return true;
    }
    case 0x21: DataReply(0x31, config.clockModes); return true;
    case 0x22:
        // System and peripheral clock, each with the ratios 1, 2, 4 and 8.
        DataReply(0x32, {0x02, 0x04, 1, 2, 4, 8, 0x04, 1, 2, 4, 8});
        return true;
    case 0x23:
        d.push_back(2);
        if (IsRx231()) {
            PutBe16(d, 100), PutBe16(d, 5400), PutBe16(d, 100), PutBe16(d, 3200);
        } else {
            PutBe16(d, 800), PutBe16(d, 10000), PutBe16(d, 800), PutBe16(d, 5000);
        }
        DataReply(0x33, d);
        return true;
    case 0x24:
        if (IsRx231()) {
            DataReply(0x34, {0x00});
        } else {
            d.push_back(1);
            PutBe32(d, UserBootBase), PutBe32(d, UserBootBase + UserBootSize - 1);
            DataReply(0x34, d);
        }
        return true;
    case 0x25:
        d.push_back(1);
        PutBe32(d, SimUserAreaBase), PutBe32(d, UserAreaEnd);
        DataReply(0x35, d);
        return true;
    case 0x27: DataReply(0x37, {0x01, 0x00}); return true;
    case 0x2A: DataReply(0x3A, {0x21}); return true;
    case 0x2B:
        d.push_back(1);
        PutBe32(d, DataFlashBase), PutBe32(d, DataFlashBase + uint32_t(dataFlash_.size()) - 1);
        DataReply(0x3B, d);
        return true;
    default: return false;
    }
}

uint16_t SimBootRx::FlashCrc() const {
    // CRC-16/X-25 bit by bit: reflected polynomial 0x8408, register 0xFFFF,
    // complemented at the end.
    uint16_t reg = 0xFFFF;
    for (uint32_t a = SimUserAreaBase;; ++a) {
        reg ^= flash_.At(a);
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0x8408) : uint16_t(reg >> 1);
        if (a == CrcEnd) break;
    }
    return uint16_t(~reg);
}
