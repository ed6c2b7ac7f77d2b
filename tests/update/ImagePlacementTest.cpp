// Whole updates in virtual time around the image the tool writes: the demo
// image's notice, ROM sizes whose range is not the built-in image's, images
// that hold no firmware, and the conversation of a default update.
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "ImageFile.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>

namespace {
using Lines = std::vector<std::string>;

const std::string Demo = "内蔵のROMデータはデモ用イメージです（実機用のファームウェアではありません）";
const std::string NoImage = "ＲＯＭデータがありません。読み込んでから再実行してください";

// FNV-1a over the direction and the bytes of every record on the wire.
uint64_t ConversationDigest(const std::vector<SimWire::Record>& log) {
    uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001B3ull;
    };
    for (const auto& r : log) {
        mix(r.fromHost ? 'H' : 'D');
        for (uint8_t b : r.bytes) mix(b);
    }
    return h;
}

uint64_t HostBytes(const SimWire& wire) {
    uint64_t n = 0;
    for (const auto& r : wire.log)
        if (r.fromHost) n += r.bytes.size();
    return n;
}

// The boot program's 256-byte programming frames the tool sent (command
// 0x50, four address bytes, the unit, the checksum), the end frame included.
std::vector<std::vector<uint8_t>> ProgramFrames(const SimWire& wire) {
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& r : wire.log)
        if (r.fromHost && r.bytes.size() == 262 && r.bytes[0] == 0x50) frames.push_back(r.bytes);
    return frames;
}

bool FlashHoldsTheImage(const RigDevice& d) {
    // The top 16 KB is never written by an update.
    return std::equal(d.flash.bytes.begin(), d.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData());
}

// The lines of the update itself: everything after the start-up's lines.
Lines UpdateLines(const UpdateRig& rig, size_t startupLines) {
    return Lines(rig.pane.lines.begin() + std::ptrdiff_t(startupLines), rig.pane.lines.end());
}

struct Bench {
    // A reader/writer found at start-up, with the given ROM size chosen
    // before the controller exists (as the command line chooses it).
    RigDevice& Ready(int romSize = 11, int cpu = CpuRX231) {
        SimBootConfig boot;
        boot.cpu = cpu == CpuRX630 ? SimBootCpu::RX630 : SimBootCpu::RX231;
        RigDevice& dev = rig.AddDevice("COM1", {}, boot);
        rig.CreateController([romSize, cpu](TMainState& s) {
            s.Settings.fROMSize = romSize;
            s.Settings.fCPUType = cpu;
        });
        EXPECT_TRUE(rig.Startup().found);
        startupLines = rig.pane.lines.size();
        startupBytes = HostBytes(*dev.wire);
        return dev;
    }
    // Nothing reached the reader/writer and nothing of the run's windows opened.
    void ExpectRefusedBeforeTheDevice(const RigDevice& dev) {
        EXPECT_EQ(HostBytes(*dev.wire), startupBytes) << "no byte was sent";
        EXPECT_TRUE(rig.result.events.empty());
        EXPECT_TRUE(rig.window.calls.empty());
        EXPECT_TRUE(rig.notice.shown.empty());
        EXPECT_TRUE(rig.sounds.played.empty());
        EXPECT_EQ(rig.update.FailCode, 0);
    }

    UpdateRig rig;
    size_t startupLines = 0;
    uint64_t startupBytes = 0;
};

struct ImagePlacement : ::testing::Test, Bench {};

// "ROMデータの <first>-<last> は、ROMサイズ <size> の範囲 <start>-FFFFFFFF の外に…"
// for the built-in image: its data from 0xFFFC0000 up to the last byte
// below `start` that is not erased.
std::string BuiltInOutsideLine(uint32_t start, const char* size) {
    const uint8_t* image = EmbeddedFirmwareData();
    size_t k = start - 0xFFFC0000u;
    while (k > 0 && image[k - 1] == 0xFF) --k;
    char text[256];
    std::snprintf(text, sizeof text,
                  "ROMデータの FFFC0000-%08X は、ROMサイズ %s の範囲 %08X-FFFFFFFF "
                  "の外にあるため書き込めません。ROMサイズの設定を確認してください",
                  unsigned(0xFFFC0000u + k - 1), size, unsigned(start));
    return text;
}

} // namespace

TEST_F(ImagePlacement, DefaultUpdateSaysSoWhenItWritesTheDemoImage) {
    if (!EmbeddedFirmwareIsDemo()) GTEST_SKIP() << "a real firmware image is embedded";
    RigDevice& dev = Ready();
    ASSERT_FALSE(rig.state.Loose.fDispDebugInfo) << "the line is forced";
    rig.Update();
    const Lines lines = UpdateLines(rig, startupLines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], Demo);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "ボーレート変更 : OK");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Demo), 1);
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_TRUE(FlashHoldsTheImage(dev));
}

TEST_F(ImagePlacement, NoDemoLineForARealImageOrALoadedFile) {
    struct Row {
        const char* what;
        std::function<void(UpdateRig&)> load;
    };
    const std::vector<Row> rows = {
        {"a build with a real firmware image",
         [](UpdateRig& r) { LoadEmbeddedImage(*r.cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), false); }},
        {"a file dropped on the window",
         [](UpdateRig& r) {
             const auto path = std::filesystem::temp_directory_path() / "zk4-placement-demo.mot";
             {
                 std::ofstream out(path, std::ios::binary);
                 out << "S30AFFFC0000DEADBEEF00C2\r\n";
             }
             EXPECT_TRUE(DropImageFile(*r.win, path.string()));
             std::filesystem::remove(path);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UpdateRig r;
        r.AddDevice("COM1");
        r.CreateController();
        ASSERT_TRUE(r.Startup().found);
        row.load(r);
        r.pane.lines.clear();
        r.Update();
        ASSERT_FALSE(r.pane.lines.empty());
        EXPECT_EQ(r.pane.lines[0], "");
        EXPECT_EQ(std::count(r.pane.lines.begin(), r.pane.lines.end(), Demo), 0);
    }
}

TEST_F(ImagePlacement, DefaultUpdateConversationIsPinned) {
    // The whole exchange of a default update (start-up scan included), byte
    // for byte in both directions: neither the placement of the image nor
    // the check that the device holds it may change a byte of what the
    // reader/writer hears beyond that check's own inquiry.
    RigDevice& dev = Ready();
    const uint64_t startUs = rig.clock.NowUs();
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    const std::vector<SimWire::Record>& log = dev.wire->log;
    auto bytesOf = [](const std::vector<SimWire::Record>& records) {
        uint64_t n = 0;
        for (const auto& r : records) n += r.bytes.size();
        return n;
    };
    // What a change of the tool does to the conversation: the summary always,
    // and with ZK4_WIRE_TRANSCRIPT=FILE every record (its virtual time, who
    // sent it, its bytes), to compare two builds line by line.
    std::printf("wire transcript: %zu records, %llu bytes, update %.6f s in virtual time (the clock at %.6f s)\n",
                log.size(), (unsigned long long)bytesOf(log), double(rig.clock.NowUs() - startUs) / 1e6,
                double(rig.clock.NowUs()) / 1e6);
    if (const char* path = std::getenv("ZK4_WIRE_TRANSCRIPT")) {
        std::ofstream out(path, std::ios::binary);
        for (const auto& r : log) {
            out << r.us << (r.fromHost ? " H" : " D");
            for (uint8_t b : r.bytes) {
                char hex[4];
                std::snprintf(hex, sizeof hex, " %02X", b);
                out << hex;
            }
            out << '\n';
        }
    }
    EXPECT_EQ(log.size(), 1807u);
    EXPECT_EQ(bytesOf(log), 199162u);
    EXPECT_EQ(ConversationDigest(log), 0x8D674FF3C972BA6Dull);

    // The user area inquiry and its answer, once, between the new bit rate's
    // confirmation and the transition to the programming/erasure state ...
    const std::vector<uint8_t> inquiry = {0x25};
    const std::vector<uint8_t> answer = {0x35, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xCA};
    std::vector<SimWire::Record> without;
    size_t at = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].fromHost && log[i].bytes == inquiry) {
            EXPECT_EQ(at, 0u) << "asked once";
            at = i;
            ASSERT_LT(i + 1, log.size());
            EXPECT_EQ(log[i + 1].bytes, answer);
            ++i;
            continue;
        }
        without.push_back(log[i]);
    }
    ASSERT_GT(at, 1u);
    EXPECT_EQ(log[at - 2].bytes, std::vector<uint8_t>{0x06}) << "the new bit rate's confirmation";
    EXPECT_EQ(log[at + 2].bytes, std::vector<uint8_t>{0x40}) << "then the state transition";
    // ... and apart from them every byte of the conversation before the check
    // came in: 1805 records, 199149 bytes, the same digest.
    EXPECT_EQ(without.size(), 1805u);
    EXPECT_EQ(bytesOf(without), 199149u);
    EXPECT_EQ(ConversationDigest(without), 0x7B66630DA56DF0C2ull);
}

TEST(ImagePlacement2M, BuiltInImageIsWrittenAtItsOwnAddresses) {
    // An RX630 erases by block number, so the range changes only what is
    // programmed. The units programmed with a 2 MB range are those of the
    // default 256 KB range, address for address and byte for byte: below
    // 0xFFFC0000 there is only erased flash, which is not sent. The simulated
    // microcontroller has the 256 KB user area the image was built for and
    // its CRC covers that area; the CRC the run expects is that area's as the
    // run leaves it, so the 2 MB run ends OK too.
    std::vector<std::vector<uint8_t>> written[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "2M" : "256K");
        Bench t;
        RigDevice& dev = t.Ready(run ? 18 : 11, CpuRX630);
        t.rig.Update();
        const Lines lines = UpdateLines(t.rig, t.startupLines);
        for (const char* ok : {"イレース       : OK", "ライト         : OK"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), ok), lines.end()) << ok;
        EXPECT_TRUE(FlashHoldsTheImage(dev)) << "the image is where it belongs";
        EXPECT_EQ(t.rig.update.FailCode, 0);
        EXPECT_EQ(t.rig.result.label1, "OK");
        written[run] = ProgramFrames(*dev.wire);
    }
    EXPECT_GT(written[0].size(), 700u);
    EXPECT_TRUE(written[0] == written[1]);
}

TEST(ImagePlacement2M, ChosenInTheSettingsDialogGivesTheSameWrite) {
    // The same frames whether the ROM size was chosen before the controller
    // existed or changed after start-up.
    std::vector<std::vector<uint8_t>> written[2];
    for (int run = 0; run < 2; ++run) {
        Bench t;
        RigDevice& dev = t.Ready(run ? 11 : 18, CpuRX630);
        if (run) t.rig.cont->ApplyDeviceSettings(CpuRX630, 18);
        ASSERT_EQ(t.rig.cont->ImageStart, 0xFFE00000u);
        t.rig.Update();
        EXPECT_TRUE(FlashHoldsTheImage(dev));
        written[run] = ProgramFrames(*dev.wire);
    }
    EXPECT_TRUE(written[0] == written[1]);
}

TEST_F(ImagePlacement, DataOutsideTheRangeRefusesTheUpdateBeforeTheDevice) {
    struct Row {
        const char* what;
        int romSizeAtCreation;
        std::function<void(UpdateRig&)> change;
        std::string line;
    };
    const std::string builtIn32K = BuiltInOutsideLine(0xFFFF8000u, "32K");
    const std::vector<Row> rows = {
        {"built-in image, 32K from the start", 5, {}, builtIn32K},
        {"built-in image, 32K from the settings dialog", 11,
         [](UpdateRig& r) { r.cont->ApplyDeviceSettings(r.cont->Settings.fCPUType, 5); }, builtIn32K},
        {"built-in image, 64K", 7, {}, BuiltInOutsideLine(0xFFFF0000u, "64K")},
        {"file loaded for 2M, then 128K", 18,
         [](UpdateRig& r) {
             ASSERT_TRUE(ParseMotLines(*r.cont, {"S306FFE000001109", "S306FFFE000022DA"}));
             r.cont->ImageIsDemo = false;
             r.cont->ApplyDeviceSettings(r.cont->Settings.fCPUType, 9);
         },
         "ROMデータの FFE00000-FFE00000 は、ROMサイズ 128K の範囲 FFFE0000-FFFFFFFF "
         "の外にあるため書き込めません。ROMサイズの設定を確認してください"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bench t;
        RigDevice& dev = t.Ready(row.romSizeAtCreation);
        if (row.change) row.change(t.rig);
        const std::vector<uint8_t> flashBefore = dev.flash.bytes;
        t.rig.Update();
        Lines expected;
        if (t.rig.cont->ImageIsDemo) expected.push_back(Demo);
        expected.push_back(row.line);
        EXPECT_EQ(UpdateLines(t.rig, t.startupLines), expected);
        t.ExpectRefusedBeforeTheDevice(dev);
        EXPECT_EQ(dev.flash.bytes, flashBefore);
        EXPECT_TRUE(t.rig.cont->ImageLoaded) << "the image is kept for a corrected ROM size";
    }
}

TEST_F(ImagePlacement, FilesWithoutFirmwareNeverReachTheDevice) {
    // Each file fails to load, so the update only logs the no-image line:
    // no erase of the reader/writer, no OK.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"s1.mot", "S1130000000102030405060708090A0B0C0D0E0F74\r\nS9030000FC\r\n"},
        {"empty.mot", ""},
        {"top.mot", "S306FFFFC0013901\r\n"},
        {"eof.hex", ":00000001FF\r\n"},
        {"bad-then-empty.hex", ":020000040000FA\r\n:0100000000FE\r\n"},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        Bench t;
        RigDevice& dev = t.Ready();
        const std::vector<uint8_t> flashBefore = dev.flash.bytes;
        const auto path = std::filesystem::temp_directory_path() / ("zk4-placement-" + name);
        {
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        EXPECT_FALSE(DropImageFile(*t.rig.win, path.string()));
        if (name == "bad-then-empty.hex") {
            std::ofstream(path, std::ios::binary | std::ios::trunc).close();
            EXPECT_FALSE(DropImageFile(*t.rig.win, path.string()));
        }
        std::filesystem::remove(path);
        EXPECT_FALSE(t.rig.cont->ImageLoaded);
        const size_t before = t.rig.pane.lines.size();
        t.rig.Update();
        EXPECT_EQ(Lines(t.rig.pane.lines.begin() + std::ptrdiff_t(before), t.rig.pane.lines.end()), Lines{NoImage});
        t.ExpectRefusedBeforeTheDevice(dev);
        EXPECT_EQ(dev.flash.bytes, flashBefore);
    }
}
