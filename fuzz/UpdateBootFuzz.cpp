// The update's boot-mode steps, in the order the update runs them: the
// connection, the check that the run fits the device's user area, the ID
// code, the erase, the programming and the CRC check, then the reset;
// against a device that answers each write from the input. Whatever the
// device says, the tool must never program or erase the kept top of the user
// area, never erase or program outside the user area the device reported,
// never send a unit other than the image's, and never take a CRC for a match
// that the device did not report.
//
// Input: one configuration byte (bits 0-1 the CPU type, bits 2-3 the ROM
// size, bits 4-5 which units of the image hold data, bit 6 the debug
// display), then the reply script (fuzz/ReplyScript.h).
#include "FuzzBench.h"
#include "FuzzTargets.h"

#include "BootAreaFit.h"
#include "BootConnect.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "BootCommands.h"
#include "ImageAccess.h"
#include "ImageCrc.h"
#include "SimBootRx.h"

#include <algorithm>

namespace {
constexpr int32_t CpuTypes[] = {CpuRX231, CpuRX630, CpuRX63T, CpuRX231};
// 32 KB, 48 KB, 64 KB and 256 KB ranges.
constexpr int32_t RomSizes[] = {5, 6, 0, 11};
enum Pattern { Sparse, Ends, Blank, Full };

void Configure(FuzzBench& b, uint8_t config) {
    b.state.Settings.fCPUType = CpuTypes[config & 3];
    b.state.Settings.fROMSize = RomSizes[(config >> 2) & 3];
    b.state.Loose.fDispDebugInfo = (config >> 6) & 1;
    b.state.Loose.fDispTxInfo = 0;
    b.state.Loose.fDispRecInfo = 0;
}

// The image: the range's units below the kept top hold data by the pattern;
// the kept top always does, so that writing it would show.
void FillImage(TFlashWrRXCont& c, Pattern pattern) {
    c.ResetImageBuffer();
    const uint64_t units = (uint64_t(c.ImageEnd) - c.ImageStart + 1) / BootUnitSize;
    const uint64_t keptFrom = (uint64_t(BootKeptTopStart) - c.ImageStart) / BootUnitSize;
    for (uint64_t k = 0; k < units; ++k) {
        const bool data = k >= keptFrom || pattern == Full || (pattern == Sparse && k % 16 == 0) ||
                          (pattern == Ends && (k == 0 || k + 1 == keptFrom));
        if (!data) continue;
        for (size_t i = 0; i < BootUnitSize; ++i) c.ImageBuffer[k * BootUnitSize + i] = uint8_t(k * 7 + i * 13);
    }
    c.ImageLoaded = true;
}

// What the tool sent, against what it may send: the erase only what the
// run's plan (from the device's answers) clears, below the kept top.
void CheckFrames(FuzzBench& b, const TBootWritePlan& plan) {
    TFlashWrRXCont& c = *b.c;
    for (const auto& e : b.recorder->exchanges) {
        const std::vector<uint8_t>& f = e.written;
        if (f[0] == BootCmd::Program256 && f.size() == BootUnitSize + 6) {
            const uint32_t address = BootBigEndian32(&f[1]);
            FUZZ_CHECK(address >= c.ImageStart && address < BootKeptTopStart);
            FUZZ_CHECK((address - c.ImageStart) % BootUnitSize == 0);
            uint8_t unit[BootUnitSize];
            ReadImageBytes(c, address, unit, BootUnitSize);
            FUZZ_CHECK(std::equal(unit, unit + BootUnitSize, f.begin() + 5));
            FUZZ_CHECK(BootSum(f.data(), f.size() - 1) == f.back());
        } else if (f[0] == BootCmd::Program256) {
            FUZZ_CHECK(f == BootProgram256Frame(BootEndAddress, nullptr));
        } else if (f[0] == BootCmd::EraseAtAddress && f.size() == 7) {
            const uint32_t address = BootBigEndian32(&f[2]);
            FUZZ_CHECK(address == BootEndAddress ||
                       (address < BootKeptTopStart && plan.erase && address >= plan.erase->first));
        } else if (f[0] == BootCmd::EraseBlock && f.size() == 4) {
            FUZZ_CHECK(f[2] == BootEndBlock ||
                       std::find(plan.blocks.begin(), plan.blocks.end(), f[2]) != plan.blocks.end());
        }
    }
}

struct StepsResult {
    int connected = 0, fits = 0, entered = 0, erased = 0, programmed = 0, verified = 0;
};

// Every erase and programming frame lies in the user area the device
// answered to the inquiry before them: the erase by address, the 256-byte
// units, and the RX630's blocks 4 to 29 (0xFFFC0000-0xFFFFBFFF).
void CheckWithinTheReportedArea(FuzzBench& b, const TBootWritePlan& plan) {
    std::vector<TBootRange> areas;
    bool asked = false;
    auto inside = [&](uint32_t first, uint32_t last) {
        for (const TBootRange& a : areas)
            if (first >= a.first && last <= a.last) return true;
        return false;
    };
    for (const auto& e : b.recorder->exchanges) {
        const std::vector<uint8_t>& f = e.written;
        if (f == BootSingleFrame(BootCmd::UserAreaInquiry)) {
            asked = true;
            areas = BootUserAreasOf(e.heard.data(), int(e.heard.size()));
        } else if (f[0] == BootCmd::Program256 && f.size() == BootUnitSize + 6) {
            const uint32_t address = BootBigEndian32(&f[1]);
            FUZZ_CHECK(asked && inside(address, address + uint32_t(BootUnitSize) - 1));
        } else if (f[0] == BootCmd::EraseAtAddress && f.size() == 7 && BootBigEndian32(&f[2]) != BootEndAddress) {
            const uint32_t address = BootBigEndian32(&f[2]);
            FUZZ_CHECK(asked && inside(address, address + BootRx231EraseBlockSize - 1));
        } else if (f[0] == BootCmd::EraseBlock && f.size() == 4 && f[2] != BootEndBlock) {
            // The blocks of the plan clear exactly its erase range.
            FUZZ_CHECK(asked && plan.erase && inside(plan.erase->first, plan.erase->last));
        }
    }
}

StepsResult RunSteps(FuzzBench& b) {
    TFlashWrRXCont& c = *b.c;
    StepsResult r;
    const int fCpuProg = 1;
    r.connected = BootConnect(c);
    TBootWritePlan plan = BootRomSizePlan(c);
    if (r.connected) r.fits = BootCheckAreaFit(c, {}, nullptr, &plan);
    if (r.fits) r.entered = BootEnterProgramState(c, fCpuProg);
    if (r.entered) r.erased = BootEraseUserArea(c, fCpuProg, plan);
    if (r.erased) r.programmed = BootProgramUserArea(c, true, fCpuProg);
    if (r.programmed) {
        r.verified = CheckFlashCrc(c, plan);
        if (r.verified) {
            // Only the device's own CRC, matching the image's, makes an OK.
            const auto& e = b.recorder->exchanges.back();
            FUZZ_CHECK(e.written == BootSingleFrame(BootCmd::FlashCrc));
            const std::vector<uint8_t>& reply = e.heard;
            FUZZ_CHECK(reply.size() >= 3 && reply[0] == BootReply::FlashCrc);
            FUZZ_CHECK(uint16_t(reply[1] << 8 | reply[2]) == ImageCrcAsProgrammed(c, plan.crc.first, plan.crc.last));
        }
    }
    BootReset(c);
    CheckFrames(b, plan);
    CheckWithinTheReportedArea(b, plan);
    return r;
}

FuzzInput SeedFrom(uint8_t config, bool idProtection) {
    FuzzBench b;
    Configure(b, config);
    SimFlash flash;
    flash.FillOldFirmware("ZK4V1.00A");
    SimBootConfig cfg;
    const int32_t cpu = b.state.Settings.fCPUType;
    cfg.cpu = cpu == CpuRX630 ? SimBootCpu::RX630 : cpu == CpuRX63T ? SimBootCpu::RX63T : SimBootCpu::RX231;
    cfg.idProtection = idProtection;
    SimBootRx boot(b.TapLine(), flash, cfg);
    b.UseDevice(boot);
    boot.Enter();
    b.Start(true);
    FillImage(*b.c, Pattern((config >> 4) & 3));
    RunSteps(b);
    FuzzInput in{config};
    const FuzzInput script = b.TappedScript();
    in.insert(in.end(), script.begin(), script.end());
    return in;
}
} // namespace

int FuzzUpdateBootSteps(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzBench b;
    Configure(b, data[0]);
    b.UseScript(data + 1, size - 1);
    b.Start(true);
    FillImage(*b.c, Pattern((data[0] >> 4) & 3));
    RunSteps(b);
    return 0;
}

FuzzSeeds UpdateBootStepsSeeds() {
    // The 256 KB range with sparse data on each CPU (the device's CRC
    // matches), a 32 KB range (it covers less than the device's CRC does),
    // and a blank image.
    return {
        {"rx231-256k", SeedFrom(0x4C, true)},
        {"rx630-256k", SeedFrom(0x4D, true)},
        {"rx63t-256k-no-id-code", SeedFrom(0x4E, false)},
        {"rx231-32k-ends", SeedFrom(0x50, true)},
        {"rx630-64k-blank", SeedFrom(0x69, true)},
    };
}
