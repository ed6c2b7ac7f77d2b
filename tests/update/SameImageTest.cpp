// An update that finds the image already in the reader/writer: the device's
// CRC and its user-area sum both agree with the image, so nothing is erased
// or written and the run ends OK through the reset and the restore. Every
// other answer, or none, lets the normal update run. Whole runs against the
// simulated reader/writer in virtual time.
#include "BootSameImage.h"
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "StopRule.h"
#include "UpdateRecord.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {
using Lines = std::vector<std::string>;

constexpr size_t Below = 0x3C000; // 0xFFFC0000..0xFFFFBFFF: what an update writes

const std::string kSameLineStart = "R/Wのファームウェアは既にこのROMデータです（CRC ";

// CRC-16/X-25 bit by bit, written here for the test: the register after
// `count` bytes from `reg` on (complemented at the end by the caller).
uint16_t CrcRegister(const uint8_t* bytes, size_t count, uint16_t reg = 0xFFFF) {
    for (size_t i = 0; i < count; ++i) {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0x8408) : uint16_t(reg >> 1);
    }
    return reg;
}
uint16_t Crc(const std::vector<uint8_t>& bytes, size_t count) { return uint16_t(~CrcRegister(bytes.data(), count)); }

uint32_t Sum(const std::vector<uint8_t>& bytes) {
    uint32_t s = 0;
    for (uint8_t b : bytes) s += b;
    return s;
}

// Flash that holds the built-in image below the kept top, and in the kept top
// what a firmware keeps there (its vectors), which no update touches.
std::vector<uint8_t> FlashWithTheImage() {
    std::vector<uint8_t> flash(EmbeddedFirmwareData(), EmbeddedFirmwareData() + Below);
    flash.resize(SimUserAreaSize, 0xFF);
    for (size_t i = Below; i < SimUserAreaSize; i += 7) flash[i] = uint8_t(i >> 3);
    return flash;
}

// Another firmware with the same CRC: one byte of the image changed, and the
// last two bytes the CRC covers chosen so that the CRC comes out as before.
std::vector<uint8_t> CrcTwinOf(const std::vector<uint8_t>& flash) {
    std::vector<uint8_t> twin = flash;
    twin[0x1234] ^= 0x5A;
    const uint16_t wanted = Crc(flash, Below);
    const uint16_t before = CrcRegister(twin.data(), Below - 2);
    for (uint32_t v = 0; v < 0x10000; ++v) {
        twin[Below - 2] = uint8_t(v >> 8);
        twin[Below - 1] = uint8_t(v);
        if (uint16_t(~CrcRegister(&twin[Below - 2], 2, before)) == wanted) return twin;
    }
    ADD_FAILURE() << "no twin found";
    return twin;
}

bool Sent(const SimWire& wire, std::initializer_list<uint8_t> firstBytes) {
    for (const auto& r : wire.log)
        if (r.fromHost && !r.bytes.empty() &&
            std::find(firstBytes.begin(), firstBytes.end(), r.bytes[0]) != firstBytes.end())
            return true;
    return false;
}

bool Heard(const RigDevice& d, uint8_t command) {
    return std::find(d.boot->commands.begin(), d.boot->commands.end(), command) != d.boot->commands.end();
}

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasStarting(const Lines& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

struct SameImage : ::testing::Test {
    RigDevice& Ready(SimBootConfig boot = {}) {
        RigDevice& dev = rig.AddDevice("COM1", {}, boot);
        rig.CreateController();
        EXPECT_TRUE(rig.Startup().found);
        rig.update.Options.skipSame = true;
        from = rig.pane.lines.size();
        return dev;
    }
    Lines RunLines() const { return Lines(rig.pane.lines.begin() + std::ptrdiff_t(from), rig.pane.lines.end()); }

    UpdateRig rig;
    size_t from = 0;
};

} // namespace

TEST_F(SameImage, FirmwareAlreadyThereIsNeitherErasedNorWritten) {
    RigDevice& dev = rig.AddDevice("COM1");
    dev.flash.bytes = FlashWithTheImage();
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    rig.update.Options.skipSame = true;
    rig.update.Options.backupPath = "/nonexistent-folder/never-written.mot"; // nothing to undo: no backup is made
    from = rig.pane.lines.size();
    const std::vector<uint8_t> before = dev.flash.bytes;

    rig.Update();

    EXPECT_EQ(dev.flash.bytes, before);
    EXPECT_FALSE(Sent(*dev.wire, {0x48, 0x58, 0x59, 0x50, 0x43, 0x4D})) << "no erase or programming frame";
    EXPECT_TRUE(Heard(dev, 0x9F) && Heard(dev, 0x52) && Heard(dev, 0x4B)) << "the CRC, the kept top and the sum";
    const Lines lines = RunLines();
    EXPECT_TRUE(HasStarting(lines, kSameLineStart));
    for (const char* step : {"イレース", "ライト", "ベリファイ", "バックアップ"})
        EXPECT_FALSE(HasStarting(lines, step)) << step;
    // The usual end: the reset, the power cycle, the bit rate back, the version read.
    EXPECT_TRUE(Has(lines, "ボーレート復元 : OK"));
    EXPECT_TRUE(HasStarting(lines, "ROM Verision : "));
    EXPECT_TRUE(Has(lines, "ファームウェアは既に同じでした。書き込みは行っていません。"));
    EXPECT_FALSE(Has(lines, "アップデートが正常に終了しました。")) << "nothing was written";
    EXPECT_EQ(rig.notice.shown.size(), 1u);
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_TRUE(rig.update.Outcome.ok);
    EXPECT_TRUE(rig.update.Outcome.same);
    EXPECT_EQ(UpdateResultText(rig.update.Outcome), "same");
    EXPECT_NE(UpdateRecordRow(RecordOfUpdate(*rig.win, rig.update, "built-in")).find(",same,0,,"), std::string::npos);

    // Without the option the same reader/writer is written as always.
    rig.update.Options = {};
    rig.Update();
    EXPECT_TRUE(Sent(*dev.wire, {0x48, 0x50}));
    EXPECT_EQ(UpdateResultText(rig.update.Outcome), "OK");
}

// Each row: what the device holds or does; the normal update runs and ends
// OK with the image in the flash, after a forced line that says why.
// A ROM size whose range is smaller than the part: an update erases the
// whole CRC range, so the questions expect the image over the range and
// erased flash below it. After one update the next run finds the firmware in
// place; a part that still holds older data below the range differs.
TEST_F(SameImage, ARomSizeSmallerThanThePartIsAskedAsTheUpdateWouldLeaveIt) {
    for (const int32_t cpu : {CpuRX231, CpuRX630}) {
        SCOPED_TRACE(cpu == CpuRX231 ? "RX231 128K" : "RX630 128K");
        UpdateRig r;
        SimBootConfig boot;
        boot.cpu = cpu == CpuRX231 ? SimBootCpu::RX231 : SimBootCpu::RX630;
        RigDevice& dev = r.AddDevice("COM1", {}, boot);
        r.CreateController([cpu](TMainState& s) {
            s.Settings.fCPUType = cpu;
            s.Settings.fROMSize = 9; // 128K: 0xFFFE0000-0xFFFFFFFF
        });
        ASSERT_TRUE(r.Startup().found);
        // The built-in image's part in the range, with the version text where
        // a firmware for such a range keeps it.
        std::fill_n(r.cont->ImageBuffer.begin(), 0x20000, uint8_t(0xFF));
        const std::string version = "SML-V1.00";
        WriteImageBytes(*r.cont, SimSmallRomVersionAddress, reinterpret_cast<const uint8_t*>(version.data()),
                        version.size());
        r.update.Options.skipSame = true;
        r.Update(); // older firmware below the range: it differs, and is written
        EXPECT_EQ(r.result.label1, "OK");
        EXPECT_FALSE(r.update.Outcome.same);
        EXPECT_TRUE(std::all_of(dev.flash.bytes.begin(), dev.flash.bytes.begin() + 0x20000,
                                [](uint8_t b) { return b == 0xFF; }))
            << "erased below the range";
        const std::vector<uint8_t> written = dev.flash.bytes;
        r.Update();
        EXPECT_EQ(r.result.label1, "OK");
        EXPECT_TRUE(r.update.Outcome.same) << "the firmware is already what an update would leave";
        EXPECT_EQ(dev.flash.bytes, written);
        EXPECT_FALSE(Heard(dev, 0x48)) << "nothing erased";
    }
}

TEST_F(SameImage, AnythingButTwoAgreeingAnswersLetsTheUpdateRun) {
    struct Row {
        const char* what;
        std::function<void(RigDevice&, SimBootConfig&)> set;
        std::string line;       // the start of the forced line
        bool asksForSum = true; // the kept top read and the sum asked for
    };
    const std::string differs = "R/WのファームウェアはこのROMデータと異なります（";
    auto noAnswer = [](const char* q) {
        return "R/Wが同一確認の問い合わせ（" + std::string(q) + "）に正しく答えないため";
    };
    const std::vector<Row> rows = {
        {"an older firmware", [](RigDevice&, SimBootConfig&) {}, differs + "CRC R/W ", false},
        {"a different firmware with the same CRC",
         [](RigDevice& d, SimBootConfig&) {
             d.flash.bytes = CrcTwinOf(FlashWithTheImage());
             ASSERT_EQ(Crc(d.flash.bytes, Below), Crc(FlashWithTheImage(), Below));
             ASSERT_NE(Sum(d.flash.bytes), Sum(FlashWithTheImage()));
         },
         differs + "CRCは一致、サム R/W "},
        {"the image, but the sum check refused",
         [](RigDevice& d, SimBootConfig& b) {
             d.flash.bytes = FlashWithTheImage();
             b.fault = SimBootFault{SimBootFaultKind::Refuse, 0x4B};
         },
         noAnswer("サムチェック")},
        {"the image, but a memory read of the kept top refused",
         [](RigDevice& d, SimBootConfig& b) {
             d.flash.bytes = FlashWithTheImage();
             b.refuseReadAddress = 0xFFFFD000u;
         },
         noAnswer("メモリリード"), false},
        {"the image, but the CRC answer garbled",
         [](RigDevice& d, SimBootConfig& b) {
             d.flash.bytes = FlashWithTheImage();
             b.fault = SimBootFault{SimBootFaultKind::Garble, 0x9F, 0, 1};
         },
         noAnswer("CRC"), false},
        {"the image, but the CRC answered after its time-out",
         [](RigDevice& d, SimBootConfig& b) {
             d.flash.bytes = FlashWithTheImage();
             b.fault = SimBootFault{SimBootFaultKind::Late, 0x9F, 0, 1};
         },
         noAnswer("CRC"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UpdateRig r;
        SimBootConfig boot;
        RigDevice probe; // the device's flash, prepared before the device exists
        row.set(probe, boot);
        RigDevice& dev = r.AddDevice("COM1", {}, boot);
        if (probe.flash.bytes != SimFlash{}.bytes) dev.flash.bytes = probe.flash.bytes;
        r.CreateController();
        ASSERT_TRUE(r.Startup().found);
        r.update.Options.skipSame = true;
        const size_t start = r.pane.lines.size();
        r.Update();
        const Lines lines(r.pane.lines.begin() + std::ptrdiff_t(start), r.pane.lines.end());

        EXPECT_TRUE(HasStarting(lines, row.line));
        EXPECT_FALSE(HasStarting(lines, kSameLineStart));
        EXPECT_EQ(Heard(dev, 0x4B), row.asksForSum);
        for (const char* step : {"イレース       : OK", "ライト         : OK", "ベリファイ     : OK"})
            EXPECT_TRUE(Has(lines, step)) << step;
        EXPECT_EQ(r.result.label1, "OK");
        EXPECT_FALSE(r.update.Outcome.same);
        EXPECT_EQ(UpdateResultText(r.update.Outcome), "OK");
        EXPECT_TRUE(std::equal(dev.flash.bytes.begin(), dev.flash.bytes.begin() + Below, EmbeddedFirmwareData()));
    }
}

// Ctrl+C during the questions stops the run there, as before the erase
// anywhere: nothing is erased, the reader/writer is put back, and the run
// is NG naming the step, without a line claiming the update goes on.
TEST_F(SameImage, AStopDuringTheQuestionsEndsTheRunThere) {
    struct StopOnTitle : IMainProgress {
        IMainProgress& inner;
        TStopRequests& requests;
        StopOnTitle(IMainProgress& i, TStopRequests& r) : inner(i), requests(r) {}
        void SetGauge(int p) override { inner.SetGauge(p); }
        void SetTitle(const std::string& t) override {
            if (t == "同一確認") requests.Request(TStopCause::Interrupt);
            inner.SetTitle(t);
        }
        void SetAddressText(const std::string& t) override { inner.SetAddressText(t); }
    };
    RigDevice& dev = rig.AddDevice("COM1");
    dev.flash.bytes = FlashWithTheImage();
    rig.CreateController();
    TStopRequests requests;
    TStopRule rule{requests};
    rig.cont->Stop = &rule;
    rig.stop = &rule;
    ASSERT_TRUE(rig.Startup().found);
    StopOnTitle progress(rig.progress, requests);
    rig.cont->Progress = &progress;
    rig.update.Options.skipSame = true;
    from = rig.pane.lines.size();
    const std::vector<uint8_t> before = dev.flash.bytes;

    rig.Update();

    const Lines lines = RunLines();
    EXPECT_EQ(rig.result.label1, "NG");
    EXPECT_EQ(rig.update.Outcome.failedStep, "同一確認（中断）");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), StopLine(TStopCause::Interrupt, "同一確認")), 1);
    EXPECT_FALSE(HasStarting(lines, "R/Wが同一確認の問い合わせ"));
    EXPECT_TRUE(Has(lines, "ボーレート復元 : OK"));
    EXPECT_FALSE(Heard(dev, 0x9F)) << "no question left once the stop was taken";
    EXPECT_EQ(dev.flash.bytes, before);
}

// The answers cover the device's user area from its first address, and so
// does an update's erase: they are compared wherever the device has one user
// area holding the kept top, whatever the ROM size.
TEST(SameImageRange, ComparedWhereTheDeviceHasOneUserAreaWithTheKeptTop) {
    struct Row {
        int romSize;
        std::vector<TBootRange> areas;
        bool comparable;
    };
    const Row rows[] = {
        {11, {{0xFFFC0000u, 0xFFFFFFFFu}}, true}, // 256K on a 256 KB device
        {7, {{0xFFFC0000u, 0xFFFFFFFFu}}, true},  // 64K: the update erases the rest of the CRC range
        {14, {{0xFFF80000u, 0xFFFFFFFFu}}, true}, // 512K on a 512 KB device
        {11, {{0xFFF80000u, 0xFFFFFFFFu}}, true}, // 256K on a 512 KB device: erased down to 0xFFF80000
        {11, {{0xFFFC0000u, 0xFFFFBFFFu}}, false}, // no kept top in the area
        {11, {{0xFFFC0000u, 0xFFFDFFFFu}, {0xFFFE0000u, 0xFFFFFFFFu}}, false}, // two areas
        {11, {}, false},
    };
    VirtualClock clock;
    SimPortHub hub{clock};
    TProgSettings settings;
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), nullptr, nullptr, settings);
    for (const Row& row : rows) {
        c.ApplyDeviceSettings(CpuRX231, row.romSize);
        // The plan an update makes of such a device: its CRC range erased whole.
        TBootWritePlan plan;
        plan.crc = {row.areas.empty() ? c.ImageStart : row.areas.back().first, c.CrcEnd};
        plan.erase = plan.crc;
        EXPECT_EQ(SameImageComparable(c, row.areas, plan), row.comparable)
            << row.romSize << " " << BootRangesText(row.areas);
    }
}

TEST(SameImageRange, ExpectedSumIsTheImageBelowTheKeptTopAndTheTopAsRead) {
    VirtualClock clock;
    SimPortHub hub{clock};
    TProgSettings settings;
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), nullptr, nullptr, settings);
    LoadEmbeddedImage(c, EmbeddedFirmwareData(), EmbeddedFirmwareSize());
    const std::vector<uint8_t> flash = FlashWithTheImage();
    EXPECT_EQ(ExpectedUserAreaSum(c, flash.data() + Below, SimUserAreaSize - Below), Sum(flash));
    // The image's own top never counts: only what the device holds there.
    std::vector<uint8_t> image(EmbeddedFirmwareData(), EmbeddedFirmwareData() + Below);
    EXPECT_EQ(ExpectedUserAreaSum(c, nullptr, 0), Sum(image));
}
