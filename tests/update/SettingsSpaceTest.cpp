// The whole settings space, in virtual time: every CPU the settings offer x
// every ROM size x images placed at the range's start, in its middle and at
// its top (the built-in image, a small file at each place, a file with a
// hole). Each ROM size meets a simulated part of its CPU that holds its range
// (RX231 and RX63T up to 512 KB, RX630 up to 2 MB), or the CPU's largest.
// Every row ends OK, with the device's flash holding the image over its CRC
// range (erased flash where the image has none) and the top 16 KB as it was,
// or is refused with nothing erased, for its reason. No row ends NG after an
// erase.
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "ImageFile.h"
#include "ProgSettings.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {
using Lines = std::vector<std::string>;

constexpr uint32_t KeptTop = 0xFFFFC000u;
constexpr uint32_t CrcEnd = 0xFFFFBFFFu;
// Where a file's firmware keeps its version text (the simulated firmware's
// rule for images built for less than 256 KB, SimSmallRomVersionAddress).
const std::string FileVersion = "TBL-V1.00";

enum class Placement { BuiltIn, Start, Middle, Top, Hole };
const char* Name(Placement p) {
    switch (p) {
    case Placement::BuiltIn: return "built-in image";
    case Placement::Start: return "file at the range's start";
    case Placement::Middle: return "file in the range's middle";
    case Placement::Top: return "file at the range's top";
    case Placement::Hole: return "file with a hole";
    }
    return "";
}

std::string Hex8(uint64_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", unsigned(v));
    return b;
}

// The image a row writes, by address: what the device must hold afterwards.
std::map<uint32_t, uint8_t> FileData(Placement p, uint32_t start) {
    std::map<uint32_t, uint8_t> m;
    auto block = [&m](uint32_t at, uint32_t size, unsigned seed) {
        for (uint32_t k = 0; k < size; ++k) m[at + k] = uint8_t(k * 7 + seed + (k >> 8));
    };
    const uint32_t middle = (start + (KeptTop - start) / 2) & ~0xFFFu;
    switch (p) {
    case Placement::Start: block(start, 0x1000, 1); break;
    case Placement::Middle: block(middle, 0x1000, 2); break;
    case Placement::Top: block(KeptTop - 0x1000, 0x1000, 3); break;
    case Placement::Hole:
        block(start, 0x800, 4);
        block(KeptTop - 0x800, 0x800, 5);
        break;
    case Placement::BuiltIn: break;
    }
    // The firmware's version text where the simulated firmware looks for it:
    // in the 32 KB every range holds, and where the data covers the 256 KB
    // layout's place for it, there too.
    for (const uint32_t at : {SimSmallRomVersionAddress, SimRomVersionAddress}) {
        if (at == SimRomVersionAddress && !m.contains(at)) continue;
        for (size_t k = 0; k < FileVersion.size(); ++k) m[at + uint32_t(k)] = uint8_t(FileVersion[k]);
    }
    return m;
}

// S3 records of 32 bytes over the map's runs.
std::vector<std::string> MotLines(const std::map<uint32_t, uint8_t>& m) {
    std::vector<std::string> lines;
    for (auto it = m.begin(); it != m.end();) {
        const uint32_t at = it->first;
        std::vector<uint8_t> data;
        while (it != m.end() && it->first == at + data.size() && data.size() < 32) data.push_back((it++)->second);
        unsigned sum = unsigned(data.size() + 5);
        char b[8];
        std::string line = "S3";
        std::snprintf(b, sizeof b, "%02X", unsigned(data.size() + 5));
        line += b;
        for (int s = 24; s >= 0; s -= 8) {
            sum += (at >> s) & 0xFF;
            std::snprintf(b, sizeof b, "%02X", (at >> s) & 0xFF);
            line += b;
        }
        for (uint8_t x : data) {
            sum += x;
            std::snprintf(b, sizeof b, "%02X", x);
            line += b;
        }
        std::snprintf(b, sizeof b, "%02X", ~sum & 0xFF);
        lines.push_back(line + b);
    }
    return lines;
}

struct Cpu {
    int32_t type;
    SimBootCpu sim;
    const char* name;
};
const Cpu Cpus[] = {{CpuRX231, SimBootCpu::RX231, "RX231"},
                    {CpuRX630, SimBootCpu::RX630, "RX630"},
                    {CpuRX63T, SimBootCpu::RX63T, "RX63T"}};

struct Param {
    Cpu cpu;
    int romSize;
};
void PrintTo(const Param& p, std::ostream* os) { *os << p.cpu.name << " " << RomSizeText(p.romSize); }

// The part a ROM size meets: the smallest of its CPU's that holds the range,
// else the largest.
uint32_t PartSize(SimBootCpu cpu, uint64_t rangeLength) {
    const std::vector<uint32_t> sizes = SimBootUserAreaSizes(cpu);
    for (uint32_t s : sizes)
        if (s >= rangeLength) return s;
    return sizes.back();
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool Heard(const RigDevice& d, std::initializer_list<uint8_t> commands) {
    for (uint8_t c : d.boot->commands)
        if (std::find(commands.begin(), commands.end(), c) != commands.end()) return true;
    return false;
}

class SettingsSpace : public ::testing::TestWithParam<Param> {};

// Outcomes over the whole table, printed at the end.
struct Tally {
    int ok = 0;
    std::map<std::string, int> refused;
    ~Tally() {
        std::printf("settings space: %d rows OK", ok);
        for (const auto& [why, n] : refused) std::printf(", %d refused (%s)", n, why.c_str());
        std::printf("\n");
    }
} tally;
} // namespace

TEST_P(SettingsSpace, EveryRowEndsOkOrIsRefusedBeforeTheErase) {
    const Param& param = GetParam();
    for (const Placement placement :
         {Placement::BuiltIn, Placement::Start, Placement::Middle, Placement::Top, Placement::Hole}) {
        SCOPED_TRACE(Name(placement));
        UpdateRig r;
        SimBootConfig boot;
        boot.cpu = param.cpu.sim;
        const uint32_t start = ImageStartForRomSize(param.romSize);
        const uint32_t part = PartSize(param.cpu.sim, 0x100000000ull - start);
        const uint32_t base = uint32_t(0x100000000ull - part);
        RigDevice& dev = r.AddDevice("COM1", {}, boot, part);
        r.CreateController([&](TMainState& s) {
            s.Settings.fCPUType = param.cpu.type;
            s.Settings.fROMSize = param.romSize;
        });
        ASSERT_TRUE(r.Startup().found);
        ASSERT_EQ(r.cont->ImageStart, start);

        std::map<uint32_t, uint8_t> image;
        if (placement == Placement::BuiltIn) {
            for (uint32_t k = 0; k < EmbeddedFirmwareSize(); ++k)
                image[BuiltInImageStart + k] = EmbeddedFirmwareData()[k];
        } else {
            image = FileData(placement, start);
            ASSERT_TRUE(ParseMotLines(*r.cont, MotLines(image)));
            r.cont->ImageLoaded = true;
        }
        const std::vector<uint8_t> before = dev.flash.bytes;
        const size_t from = r.pane.lines.size();
        r.Update();
        const Lines lines(r.pane.lines.begin() + std::ptrdiff_t(from), r.pane.lines.end());
        auto has = [&lines](const std::string& prefix) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        };

        // What the device can be given: the image's data below the kept top
        // (the top 16 KB is never written) must lie in the ROM size's range
        // and in the part's user area.
        uint32_t lowest = 0xFFFFFFFFu;
        for (const auto& [a, b] : image)
            if (b != 0xFF && a < KeptTop) lowest = std::min(lowest, a);
        const bool belowRange = lowest < start;
        const bool belowArea = lowest < base;

        if (belowRange) {
            // Refused before the device hears anything of the update.
            EXPECT_TRUE(has("ROMデータの ")) << "the line naming the data outside the range";
            EXPECT_FALSE(Heard(dev, {0x25, 0x48, 0x58, 0x59, 0x50}));
            EXPECT_TRUE(dev.flash.bytes == before);
            ++tally.refused["the image's data lies below the ROM size's range"];
            continue;
        }
        if (belowArea) {
            // Refused at the fit check, named, before the first erase command.
            EXPECT_TRUE(has("NG: 書き込むデータ ")) << ::testing::PrintToString(lines);
            EXPECT_TRUE(has("消去・書き込みは行っていません。"));
            EXPECT_EQ(r.update.Outcome.failedStep, "書込設定");
            EXPECT_FALSE(Heard(dev, {0x48, 0x58, 0x59, 0x50})) << "nothing erased or written";
            EXPECT_TRUE(dev.flash.bytes == before);
            EXPECT_EQ(r.result.label1, "NG");
            ++tally.refused["the image's data lies below the part's user area"];
            continue;
        }
        EXPECT_EQ(r.result.label1, "OK") << ::testing::PrintToString(lines);
        EXPECT_EQ(r.update.FailCode, 0);
        EXPECT_EQ(r.update.Outcome.crcRange, Hex8(base) + "-FFFFBFFF") << "the device's CRC range was compared";
        EXPECT_EQ(Trimmed(r.update.Outcome.romAfter), placement == Placement::BuiltIn ? "DEMO-1.00" : FileVersion);
        // The flash holds the image over the CRC range, erased flash where the
        // image has none (the old firmware gone), the top 16 KB as it was.
        size_t wrong = 0;
        uint32_t firstWrong = 0;
        for (uint64_t a = base; a <= CrcEnd; ++a) {
            const auto it = image.find(uint32_t(a));
            const uint8_t want = it == image.end() ? 0xFF : it->second;
            if (dev.flash.At(uint32_t(a)) != want && wrong++ == 0) firstWrong = uint32_t(a);
        }
        EXPECT_EQ(wrong, 0u) << "first at " << Hex8(firstWrong);
        EXPECT_TRUE(std::equal(dev.flash.bytes.end() - 0x4000, dev.flash.bytes.end(), before.end() - 0x4000))
            << "the top 16 KB is untouched";
        if (r.result.label1 == "NG") EXPECT_FALSE(Heard(dev, {0x48})) << "an NG after an erase";
        ++tally.ok;
    }
}

std::vector<Param> AllSettings() {
    std::vector<Param> v;
    for (const Cpu& cpu : Cpus)
        for (int size = 0; size <= 18; ++size) v.push_back({cpu, size});
    return v;
}

INSTANTIATE_TEST_SUITE_P(EveryCpuAndRomSize, SettingsSpace, ::testing::ValuesIn(AllSettings()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             std::string n = std::string(info.param.cpu.name) + "_" + RomSizeText(info.param.romSize);
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });
