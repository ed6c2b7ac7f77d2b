// Settings the microcontroller cannot take, whole runs in virtual time: a ROM
// size whose range the device's user area does not hold, an image with data
// where the run would not erase, a clock its boot program refuses. Each ends
// NG at 書込設定 before the first erase command, with the reader/writer put
// back on its old firmware.
#include "EmbeddedFirmware.h"
#include "ImageFile.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const Lines kConnection = {"R/Wの接続、設定を確認してください。", "ソフトを終了し、R/Wの電源を入れ直してください。",
                           "再度ソフトを起動し、もう一度書き込みを行ってください。"};
const std::string kNothingChanged = "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。";
const std::string kDemo = "内蔵のROMデータはデモ用イメージです（実機用のファームウェアではありません）";

bool Heard(const RigDevice& d, std::initializer_list<uint8_t> commands) {
    for (uint8_t c : d.boot->commands)
        if (std::find(commands.begin(), commands.end(), c) != commands.end()) return true;
    return false;
}

// A name of this run's and this test's alone: the tests of this file run as
// processes of their own at the same time, and other builds' runs too.
fs::path TempFile(const std::string& name) {
    static std::atomic<int> counter{0};
    static const std::string run = std::to_string(std::random_device{}());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() / ("zk4-fit-" + run + "-" + (info ? info->name() : "") + "-" +
                                        std::to_string(counter++) + "-" + name);
}

// Everything a refused run must leave as it found it: no erase, write or
// read command, not even the ID check; the old firmware running again at its
// old rate; NG at 書込設定 with the connection advice.
void ExpectPutBackUntouched(const UpdateRig& r, const RigDevice& dev, const std::vector<uint8_t>& before, size_t from,
                            const Lines& expected) {
    EXPECT_EQ(Lines(r.pane.lines.begin() + long(from), r.pane.lines.end()), expected);
    EXPECT_EQ(r.update.FailCode, 0);
    EXPECT_EQ(r.update.Outcome.failedStep, "書込設定");
    EXPECT_EQ(r.result.label1, "NG");
    EXPECT_TRUE(dev.flash.bytes == before) << "the flash is unchanged";
    EXPECT_FALSE(Heard(dev, {0x40, 0x60, 0x4D, 0x48, 0x58, 0x59, 0x43, 0x50, 0x52}))
        << "nothing past the connection set-up";
    EXPECT_TRUE(Heard(dev, {0x9D})) << "the boot program was told to reset";
    EXPECT_EQ(r.notice.shown.size(), 1u);
    EXPECT_EQ(dev.rw->RomVersion(), "ZK4V1.00A") << "the old firmware runs again";
    EXPECT_EQ(dev.rw->Baud(), 19200u);
}

// One device of `cpu` on COM1, and the controller made with the settings
// naming that CPU and ROM size `romSize`.
RigDevice& AddDeviceSetTo(UpdateRig& r, int32_t cpu, int romSize) {
    SimBootConfig boot;
    boot.cpu = cpu == CpuRX630 ? SimBootCpu::RX630 : SimBootCpu::RX231;
    RigDevice& dev = r.AddDevice("COM1", {}, boot);
    r.CreateController([cpu, romSize](TMainState& s) {
        s.Settings.fCPUType = cpu;
        s.Settings.fROMSize = romSize;
    });
    return dev;
}
} // namespace

TEST(DeviceFit, ARunTheUserAreaDoesNotHoldIsRefusedBeforeAnythingIsErased) {
    const std::string area = "マイコンのユーザ領域 FFFC0000-FFFFFFFF";
    struct Row {
        const char* what;
        int32_t cpu;
        int romSize;
        bool dataBelowTheArea; // an image file with a unit at 0xFFE00000
        bool backup;
        bool readOnly;
        std::string refusal;
    };
    const Row rows[] = {
        {"ROM size 2M on the RX630 with data below its user area", CpuRX630, 18, true, false, false,
         "NG: 書き込むデータ FFE00000-FFE000FF は、" + area +
             " の外にあります。ROMサイズの設定とROMデータを確認してください"},
        {"the same on the RX231, with a backup", CpuRX231, 18, true, true, false,
         "NG: 書き込むデータ FFE00000-FFE000FF は、" + area +
             " の外にあります。ROMサイズの設定とROMデータを確認してください"},
        {"a read-only run of a 2M range", CpuRX630, 18, false, false, true,
         "NG: 読み出す範囲 FFE00000-FFFFBFFF（ROMサイズ 2M）は、" + area +
             " に収まりません。ROMサイズの設定を確認してください"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UpdateRig r;
        RigDevice& dev = AddDeviceSetTo(r, row.cpu, row.romSize);
        ASSERT_TRUE(r.Startup().found);
        bool builtIn = true;
        if (row.dataBelowTheArea) {
            const fs::path file = TempFile("below.mot");
            std::ofstream(file, std::ios::binary) << "S315FFE000000123456789ABCDEF0123456789ABCDEF8B\r\n";
            ASSERT_TRUE(DropImageFile(*r.win, file.string()));
            fs::remove(file);
            builtIn = false;
        }
        const fs::path saved = TempFile("saved.mot");
        if (row.backup) r.update.Options.backupPath = saved.string();
        if (row.readOnly) r.update.Options.readPath = saved.string();
        const std::vector<uint8_t> before = dev.flash.bytes;
        const size_t from = r.pane.lines.size();
        r.Update();

        Lines expected;
        if (builtIn && !row.readOnly && EmbeddedFirmwareIsDemo()) expected.push_back(kDemo);
        for (const std::string& line :
             {std::string(), std::string("ボーレート変更 : OK"), row.refusal, kNothingChanged,
              std::string("書込設定       : NG"), std::string("ボーレート復元 : OK"),
              std::string(row.readOnly ? "読み出しに失敗しました。" : "アップデートに失敗しました。"), std::string()})
            expected.push_back(line);
        expected.insert(expected.end(), kConnection.begin(), kConnection.end());
        ExpectPutBackUntouched(r, dev, before, from, expected);
        EXPECT_TRUE(Heard(dev, {0x25})) << "the device was asked where its user area lies";
        EXPECT_FALSE(fs::exists(saved)) << "no file of a read that never began";
    }
}

// A ROM size larger than the device, with the image's data in its user area:
// the update erases the device's own CRC range (its user area below the kept
// top) and writes the image there, whatever the range says. (Before, an
// RX231 erased down from the top by the range until the device refused, and
// then such runs were refused before the erase.)
TEST(DeviceFit, ARangeLargerThanTheDeviceWithItsDataInsideIsWritten) {
    struct Row {
        const char* what;
        int32_t cpu;
        int romSize;
        bool backup;
    };
    const Row rows[] = {
        {"2M on the 256 KB RX231", CpuRX231, 18, false},
        {"512K on the 256 KB RX231, with a backup", CpuRX231, 14, true},
        {"2M on the 256 KB RX630", CpuRX630, 18, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UpdateRig r;
        RigDevice& dev = AddDeviceSetTo(r, row.cpu, row.romSize);
        ASSERT_TRUE(r.Startup().found);
        const fs::path saved = TempFile("saved.mot");
        if (row.backup) r.update.Options.backupPath = saved.string();
        r.Update();
        EXPECT_EQ(r.result.label1, "OK");
        EXPECT_TRUE(std::equal(dev.flash.bytes.begin(), dev.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData()));
        EXPECT_EQ(r.update.Outcome.crcRange, "FFFC0000-FFFFBFFF") << "the device's CRC range";
        if (row.backup) {
            EXPECT_TRUE(fs::exists(saved));
            fs::remove(saved);
        }
    }
}

// An RX630 erases by block number, and only its own table says which block
// clears what: when the erase block inquiry goes unanswered, a 256 KB part is
// erased as such parts are (blocks 4 to 29), a larger one is refused before
// anything is erased.
TEST(DeviceFit, AnRx630WhoseEraseBlockAnswerIsLost) {
    for (const SimBootFaultKind kind : {SimBootFaultKind::Refuse, SimBootFaultKind::Silent}) {
        for (const size_t part : {size_t(0x40000), size_t(0x80000)}) {
            SCOPED_TRACE(std::string(kind == SimBootFaultKind::Refuse ? "refused" : "silent") + ", " +
                         std::to_string(part / 1024) + " KB");
            UpdateRig r;
            SimBootConfig boot;
            boot.cpu = SimBootCpu::RX630;
            boot.fault = SimBootFault{kind, 0x26};
            RigDevice& dev = r.AddDevice("COM1", {}, boot, part);
            r.CreateController([](TMainState& s) { s.Settings.fCPUType = CpuRX630; });
            ASSERT_TRUE(r.Startup().found);
            const std::vector<uint8_t> before = dev.flash.bytes;
            r.Update();
            if (part == 0x40000) {
                EXPECT_EQ(r.result.label1, "OK");
                EXPECT_TRUE(std::equal(dev.flash.bytes.begin(), dev.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData()));
                continue;
            }
            EXPECT_EQ(r.result.label1, "NG");
            EXPECT_EQ(r.update.Outcome.failedStep, "書込設定");
            EXPECT_NE(std::find(r.pane.lines.begin(), r.pane.lines.end(),
                                "NG: R/Wが消去ブロックの問い合わせに答えないため、マイコンのユーザ領域 FFF80000-FFFFFFFF "
                                "のCRCの範囲 FFF80000-FFFFBFFF を消去するブロックがわかりません"),
                      r.pane.lines.end());
            EXPECT_TRUE(dev.flash.bytes == before);
            EXPECT_FALSE(Heard(dev, {0x48, 0x58, 0x50}));
        }
    }
}

// The boot program checks the clock it is asked to run from, at the new bit
// rate's selection: the run ends there, nothing erased. An RX231 runs from
// its own oscillator and is sent 0, 2 and 1 whatever the settings hold, so
// the same settings pass it.
TEST(DeviceFit, ClockSettingsTheBootProgramRefusesEndTheRunAtTheConnection) {
    struct Row {
        const char* what;
        float freq;
        uint8_t teibai1, teibai2;
        const char* error; // the debug line of the RX630's refusal
    };
    const Row rows[] = {
        {"no input clock", 0.0f, 4, 2, "エラーコード: 25"},
        {"an input the RX630 cannot run from", 20.0f, 4, 2, "エラーコード: 25"},
        {"a ratio it does not offer", 13.56f, 3, 2, "エラーコード: 26"},
        {"a system clock above 100 MHz", 13.56f, 8, 2, "エラーコード: 27"},
        {"a peripheral clock above 50 MHz", 13.56f, 4, 8, "エラーコード: 27"},
    };
    for (const Row& row : rows) {
        for (const int32_t cpu : {CpuRX630, CpuRX231}) {
            SCOPED_TRACE(std::string(row.what) + (cpu == CpuRX630 ? " (RX630)" : " (RX231)"));
            UpdateRig r;
            SimBootConfig boot;
            boot.cpu = cpu == CpuRX630 ? SimBootCpu::RX630 : SimBootCpu::RX231;
            RigDevice& dev = r.AddDevice("COM1", {}, boot);
            // Set in the process: the settings dialog and the command line
            // refuse some of these numbers before any run.
            r.CreateController([&](TMainState& s) {
                s.Settings.fCPUType = cpu;
                s.Settings.freq = row.freq;
                s.Settings.teibai1 = row.teibai1;
                s.Settings.teibai2 = row.teibai2;
                s.Loose.fDispDebugInfo = 1;
            });
            ASSERT_TRUE(r.Startup().found);
            const std::vector<uint8_t> before = dev.flash.bytes;
            r.Update();
            if (cpu == CpuRX231) {
                EXPECT_EQ(r.result.label1, "OK");
                EXPECT_FALSE(dev.flash.bytes == before) << "written";
                continue;
            }
            const auto& lines = r.pane.lines;
            const auto at = std::find(lines.begin(), lines.end(), row.error);
            ASSERT_NE(at, lines.end());
            const auto step = std::find(at, lines.end(), "書込設定       : NG");
            ASSERT_NE(step, lines.end());
            EXPECT_EQ(*(step - 1), "NG: 新ビットレート選択");
            EXPECT_EQ(r.update.FailCode, 0);
            EXPECT_EQ(r.update.Outcome.failedStep, "書込設定");
            EXPECT_TRUE(dev.flash.bytes == before);
            EXPECT_FALSE(Heard(dev, {0x40, 0x4D, 0x48, 0x58, 0x50}));
            EXPECT_FALSE(Heard(dev, {0x25})) << "no inquiry after a failed connection";
            EXPECT_EQ(dev.rw->RomVersion(), "ZK4V1.00A");
        }
    }
}

// The boot connection runs at 19200 bit/s and the boot program answers the
// new bit rate's confirmation at the rate it was asked for: any other rate of
// the list ends the run at the connection, nothing erased.
TEST(DeviceFit, ABootRateOtherThanTheConnectionsEndsTheRunAtTheConnection) {
    for (const int32_t bps : {9600, 38400, 115200}) {
        SCOPED_TRACE(bps);
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        r.CreateController([bps](TMainState& s) { s.Settings.BPSspeed = bps; });
        ASSERT_TRUE(r.Startup().found);
        const std::vector<uint8_t> before = dev.flash.bytes;
        r.Update();
        EXPECT_EQ(r.result.label1, "NG");
        EXPECT_EQ(r.update.Outcome.failedStep, "書込設定");
        EXPECT_EQ(r.update.FailCode, 0);
        EXPECT_TRUE(dev.flash.bytes == before);
        EXPECT_FALSE(Heard(dev, {0x40, 0x4D, 0x48, 0x59, 0x50}));
        EXPECT_EQ(dev.rw->RomVersion(), "ZK4V1.00A") << "the power cycle brings the old firmware back";
    }
}
