/*
 * Pure lookups turn a ROM size index into its text and image start address, and a CPU type into
 * its device code and name. DeriveDeviceValues combines the address and code lookups over the
 * previous values, so its result can depend on what was derived before.
 */
#include "ProgSettings.h"

namespace {
const char* const kRomSizeTexts[RomSizeCount] = {"4K",   "8K",   "12K",  "16K",  "24K",  "32K",  "48K",
                                                 "64K",  "96K",  "128K", "192K", "256K", "320K", "384K",
                                                 "512K", "768K", "1M",   "1.5M", "2M"};
} // namespace

const char* RomSizeText(int index) {
    if (index < 0 || index >= RomSizeCount) return nullptr;
    return kRomSizeTexts[index];
}

// The listed sizes count down from the 4 GB top: index 11 is "256K", 0x40000 bytes, so the image
// starts at 0x100000000 - 0x40000 = 0xFFFC0000.
uint32_t ImageStartForRomSize(int32_t romSizeIndex) {
    switch (romSizeIndex) {
    case 5: return 0xFFFF8000u;
    case 6: return 0xFFFF4000u;
    case 8: return 0xFFFE8000u;
    case 9: return 0xFFFE0000u;
    case 11: return 0xFFFC0000u;
    case 13: return 0xFFFA0000u;
    case 14: return 0xFFF80000u;
    case 15: return 0xFFF40000u;
    case 16: return 0xFFF00000u;
    case 17: return 0xFFE80000u;
    case 18: return 0xFFE00000u;
    default: return 0xFFFF0000u; // 0-4, 7, 10, 12 and anything else: the 64 KB range
    }
}

const char* DeviceCodeForCpu(int32_t cpuType) {
    switch (cpuType) {
    case CpuRX231: return "8a02";
    case CpuRX630: return "7505";
    case CpuRX63T: return "7n05";
    default: return nullptr;
    }
}

const char* CpuName(int32_t cpuType) {
    switch (cpuType) {
    case CpuRX231: return "RX231";
    case CpuRX630: return "RX630";
    case CpuRX63T: return "RX63T";
    default: return nullptr;
    }
}

TDeviceValues DeriveDeviceValues(int32_t cpuType, int32_t romSizeIndex, const TDeviceValues& previous) {
    TDeviceValues v = previous;
    v.CrcEnd = 0xFFFFBFFFu;
    // A type without its own code keeps the previous DeviceCode: type 4 after an RX231 still
    // carries "8a02".
    if (const char* code = DeviceCodeForCpu(cpuType)) v.DeviceCode = code;
    // Outside 2 to 7 the previous image range stays, while CrcEnd has been reset regardless.
    if (cpuType >= 2 && cpuType <= 7) {
        v.CrcEnd = 0xFFFFBFFFu;
        v.ImageStart = ImageStartForRomSize(romSizeIndex);
        v.ImageEnd = 0xFFFFFFFFu;
    }
    return v;
}
