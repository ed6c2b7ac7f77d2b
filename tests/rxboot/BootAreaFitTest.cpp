// The check, before the first erase, that the microcontroller's user area
// holds every address a run erases, programs or reads: the user area reply
// read, the erase range of each CPU, and the check against devices that
// answer with other user areas than the simulated one's.
#include "BootAreaFit.h"
#include "BootBench.h"
#include "ImageAccess.h"

#include <gtest/gtest.h>

namespace {
Bytes WithSum(Bytes b) {
    unsigned s = 0;
    for (uint8_t x : b) s += x;
    b.push_back(uint8_t((256 - s % 256) % 256));
    return b;
}

Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// A user area reply naming these areas.
Bytes AreaReply(const std::vector<TBootRange>& areas) {
    Bytes r = {0x35, uint8_t(1 + 8 * areas.size()), uint8_t(areas.size())};
    for (const TBootRange& a : areas) {
        for (uint8_t b : Be32(a.first)) r.push_back(b);
        for (uint8_t b : Be32(a.last)) r.push_back(b);
    }
    return WithSum(r);
}

struct AreaFit : ::testing::Test, BootBench {
    // A scripted boot program that answers the user area inquiry so.
    void Device(int32_t cpu, int romSize, Bytes reply) {
        StartScript(cpu, {std::move(reply)});
        c->ApplyDeviceSettings(cpu, romSize);
    }
    // An image holding one unit of data at each address.
    void Image(std::initializer_list<uint32_t> units) {
        const std::vector<uint8_t> data(256, 0x5A);
        for (uint32_t a : units) WriteImageBytes(*c, a, data.data(), data.size());
        c->ImageLoaded = true;
    }
    // The lines a person sees without the debug display.
    std::vector<std::string> Forced(const TBootRunPlan& plan, int& result) {
        c->fDispDebugInfo = false;
        ClearLog();
        result = BootCheckAreaFit(*c, plan);
        return pane.lines;
    }
};
} // namespace

TEST(BootAreaFit, UserAreaRepliesNameTheirAreasOrNone) {
    const TBootRange area256K{0xFFFC0000u, 0xFFFFFFFFu};
    const TBootRange area2M{0xFFE00000u, 0xFFFFFFFFu};
    struct Row {
        const char* what;
        Bytes reply;
        std::vector<TBootRange> areas;
    };
    Bytes twoPromisedOneGiven = AreaReply({area256K});
    twoPromisedOneGiven[2] = 2;
    const Row rows[] = {
        {"the simulated device's", AreaReply({area256K}), {area256K}},
        {"two areas", AreaReply({area2M, {0x00100000u, 0x00107FFFu}}), {area2M, {0x00100000u, 0x00107FFFu}}},
        {"no area", AreaReply({}), {}},
        {"a count beyond what it carries", twoPromisedOneGiven, {}},
        {"an area that ends before it starts", AreaReply({{0xFFFFFFFFu, 0xFFFC0000u}}), {}},
        {"too short", {0x35, 0x00}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(BootUserAreasOf(r.reply.data(), int(r.reply.size())), r.areas) << r.what;
    EXPECT_EQ(BootRangesText({area2M, area256K}), "FFE00000-FFFFFFFF、FFFC0000-FFFFFFFF");
}

TEST_F(AreaFit, TheEraseOfEachCpu) {
    struct Row {
        int32_t cpu;
        int romSize;
        TBootRange erase;
    };
    const Row rows[] = {
        {CpuRX231, 11, {0xFFFC0000u, 0xFFFFBFFFu}}, // 120 blocks of 2 KB
        {CpuRX231, 18, {0xFFE00000u, 0xFFFFBFFFu}}, {CpuRX231, 5, {0xFFFF8000u, 0xFFFFBFFFu}},
        {CpuRX231, 0, {0xFFFF0000u, 0xFFFFBFFFu}},  // "4K" has the 64 KB range
        {CpuRX630, 18, {0xFFFC0000u, 0xFFFFBFFFu}}, // blocks 4 to 29 whatever the size
        {CpuRX63T, 5, {0xFFFC0000u, 0xFFFFBFFFu}},
    };
    StartScript(CpuRX231, {});
    for (const Row& r : rows) {
        c->Settings.fCPUType = r.cpu;
        c->ApplyDeviceSettings(r.cpu, r.romSize);
        EXPECT_EQ(BootEraseRange(*c), r.erase) << r.cpu << " " << r.romSize;
    }
}

TEST_F(AreaFit, ARunOnADeviceWithA2MbUserArea) {
    // The RX231 erases what its range needs; an RX630 clears blocks 4 to 29
    // only, so data below them would be programmed over flash this run never
    // erased.
    const Bytes area2M = AreaReply({{0xFFE00000u, 0xFFFFFFFFu}});
    Device(CpuRX231, 18, area2M);
    Image({0xFFE00000u, 0xFFFC0000u});
    EXPECT_EQ(BootCheckAreaFit(*c, {true, true}), 1);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x25}}));
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"ユーザ領域 : FFE00000-FFFFFFFF"})) << "a debug line";
}

TEST_F(AreaFit, DataThisRunWouldNotEraseIsRefused) {
    Device(CpuRX630, 18, AreaReply({{0xFFE00000u, 0xFFFFFFFFu}}));
    Image({0xFFE00000u, 0xFFE00100u, 0xFFF00000u, 0xFFFC0000u});
    int result = -1;
    EXPECT_EQ(Forced({}, result),
              (std::vector<std::string>{"NG: 書き込むデータ FFE00000-FFF000FF は、消去する範囲 FFFC0000-FFFFBFFF "
                                        "の外にあるため書き込めません。ROMサイズの設定とROMデータを確認してください",
                                        "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。"}));
    EXPECT_EQ(result, 0);
    // The same image within blocks 4 to 29 passes.
    Device(CpuRX630, 18, AreaReply({{0xFFE00000u, 0xFFFFFFFFu}}));
    c->ResetImageBuffer();
    Image({0xFFFC0000u, 0xFFFFBF00u});
    EXPECT_EQ(BootCheckAreaFit(*c, {}), 1);
}

TEST_F(AreaFit, NoAnswerNoCheck) {
    struct Row {
        const char* what;
        Bytes reply;
    };
    const Row rows[] = {
        {"silent", {}},
        {"a command error", {0xA5, 0x80}},
        {"a wrong SUM", {0x35, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
        {"no area", AreaReply({})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (bool debug : {true, false}) {
            Device(CpuRX231, 11, r.reply);
            c->fDispDebugInfo = debug;
            ClearLog();
            EXPECT_EQ(BootCheckAreaFit(*c, {}), 0);
            // A debug line, as the connection set-up's other failures.
            EXPECT_EQ(pane.lines,
                      debug ? std::vector<std::string>{"NG: ユーザ領域情報問い合わせ"} : std::vector<std::string>{});
        }
    }
}
