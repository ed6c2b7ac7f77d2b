// The check, before the first erase, that the microcontroller's user area
// holds every address a run erases, programs or reads: the user area reply
// read, the erase range of each CPU, and the check against devices that
// answer with other user areas than the simulated one's.
#include "BootAreaFit.h"
#include "BootEraseBlocks.h"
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

TEST_F(AreaFit, TheEraseTheRomSizeAloneGives) {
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
    // The RX231 erases by address: down from the kept top to the first
    // address the device named, with nothing more to ask.
    const Bytes area2M = AreaReply({{0xFFE00000u, 0xFFFFFFFFu}});
    Device(CpuRX231, 18, area2M);
    Image({0xFFE00000u, 0xFFFC0000u});
    TBootWritePlan plan;
    EXPECT_EQ(BootCheckAreaFit(*c, {true, true}, nullptr, &plan), 1);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x25}}));
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"ユーザ領域 : FFE00000-FFFFFFFF",
                                                    "消去範囲 : FFE00000-FFFFBFFF、CRC範囲 : FFE00000-FFFFBFFF"}))
        << "debug lines";
    EXPECT_EQ(plan.crc, (TBootRange{0xFFE00000u, 0xFFFFBFFFu}));
    EXPECT_EQ(plan.addressBlocks, (0xFFFFC000u - 0xFFE00000u) / 0x800);
    EXPECT_FALSE(plan.widened) << "the 2M range itself reaches that far";
}

// An erase block reply naming these blocks, in the order of their numbers,
// with its size in two bytes.
Bytes BlockReply(const std::vector<TBootRange>& blocks) {
    const size_t n = 1 + 8 * blocks.size();
    Bytes r = {0x36, uint8_t(n >> 8), uint8_t(n), uint8_t(blocks.size())};
    for (const TBootRange& b : blocks) {
        for (uint8_t x : Be32(b.first)) r.push_back(x);
        for (uint8_t x : Be32(b.last)) r.push_back(x);
    }
    return WithSum(r);
}

// The blocks of an RX630-like part from `base` up, numbered from the top:
// 0-7 4 KB, 8-23 8 KB, 24-29 16 KB, then 64 KB.
std::vector<TBootRange> Rx600Blocks(uint32_t base) {
    std::vector<TBootRange> blocks;
    uint64_t a = 0x100000000ull;
    for (int b = 0; a > base; ++b) {
        const uint32_t size = b < 8 ? 0x1000u : b < 24 ? 0x2000u : b < 30 ? 0x4000u : 0x10000u;
        a -= size;
        blocks.push_back({uint32_t(a), uint32_t(a + size - 1)});
    }
    return blocks;
}

TEST_F(AreaFit, TheRx630TakesItsBlocksFromTheDevicesAnswer) {
    struct Row {
        const char* what;
        uint32_t base;     // the user area's first address
        int romSize;
        Bytes blockReply;  // empty: the device answers the inquiry with a command error
        std::vector<uint8_t> blocks; // the erase's block numbers; empty: refused
        bool widened;
        std::string refusal;
    };
    std::vector<uint8_t> to29, to33;
    for (int b = 4; b <= 29; ++b) to29.push_back(uint8_t(b));
    for (int b = 4; b <= 33; ++b) to33.push_back(uint8_t(b)); // four 64 KB blocks below 0xFFFC0000
    // One 32 KB block over the kept top's edge: no erase clears the range alone.
    std::vector<TBootRange> straddling = {{0xFFFF8000u, 0xFFFFFFFFu}};
    for (uint32_t a = 0xFFFF0000u; a >= 0xFFFC0000u; a -= 0x8000u) straddling.push_back({a, a + 0x7FFF});
    const Bytes error = {0xA6, 0x80};
    const std::vector<Row> rows = {
        {"256 KB part, 64K: blocks 4 to 29 as always", 0xFFFC0000u, 7, BlockReply(Rx600Blocks(0xFFFC0000u)), to29,
         false, ""},
        {"256 KB part that does not answer: its layout is known", 0xFFFC0000u, 11, error, to29, false, ""},
        {"512 KB part, 256K: widened by its own blocks", 0xFFF80000u, 11, BlockReply(Rx600Blocks(0xFFF80000u)), to33,
         true, ""},
        {"512 KB part that does not answer", 0xFFF80000u, 14, error, {}, false,
         "NG: R/Wが消去ブロックの問い合わせに答えないため、マイコンのユーザ領域 FFF80000-FFFFFFFF のCRCの範囲 "
         "FFF80000-FFFFBFFF を消去するブロックがわかりません"},
        {"a block over the kept top's edge", 0xFFFC0000u, 11, BlockReply(straddling), {}, false,
         "NG: マイコンの消去ブロック FFFF8000-FFFFFFFF は、CRCの範囲 FFFC0000-FFFFBFFF と重なりますが収まらないため、"
         "その範囲だけを消去できません（上位16KBを残せません）。マイコンの設定を確認してください"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        StartScript(CpuRX630, {AreaReply({{r.base, 0xFFFFFFFFu}}), r.blockReply});
        c->ApplyDeviceSettings(CpuRX630, r.romSize);
        c->fDispDebugInfo = false;
        ClearLog();
        TBootWritePlan plan;
        const int fits = BootCheckAreaFit(*c, {}, nullptr, &plan);
        const std::vector<Bytes> sent = Sent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(std::vector<Bytes>(sent.end() - 2, sent.end()), (std::vector<Bytes>{{0x25}, {0x26}}));
        EXPECT_EQ(fits, r.blocks.empty() ? 0 : 1);
        if (!fits) {
            EXPECT_EQ(pane.lines, (std::vector<std::string>{
                                      r.refusal, "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。"}));
            continue;
        }
        EXPECT_EQ(plan.blocks, r.blocks);
        EXPECT_EQ(plan.crc, (TBootRange{r.base, 0xFFFFBFFFu}));
        EXPECT_EQ(plan.erase, plan.crc);
        EXPECT_EQ(plan.widened, r.widened);
        // A widened erase is said, with what the ROM size alone would erase.
        EXPECT_EQ(pane.lines, r.widened ? std::vector<std::string>{"消去する範囲を、マイコンのCRCの範囲 FFF80000-FFFFBFFF "
                                                                   "に広げます（ROMサイズ 256K だけの消去は "
                                                                   "FFFC0000-FFFFBFFF）"}
                                        : std::vector<std::string>{});
    }
}

TEST(BootAreaFit, EraseBlockRepliesInEitherSizeForm) {
    const std::vector<TBootRange> two = {{0xFFFFF000u, 0xFFFFFFFFu}, {0xFFFFE000u, 0xFFFFEFFFu}};
    Bytes wide = BlockReply(two);
    Bytes narrow = {0x36, 0x11, 0x02};
    for (const TBootRange& b : two) {
        for (uint8_t x : Be32(b.first)) narrow.push_back(x);
        for (uint8_t x : Be32(b.last)) narrow.push_back(x);
    }
    narrow = WithSum(narrow);
    EXPECT_EQ(BootEraseBlocksOf(wide.data(), wide.size()), two);
    EXPECT_EQ(BootEraseBlocksOf(narrow.data(), narrow.size()), two);
    Bytes badSum = wide;
    badSum.back() ^= 1;
    EXPECT_TRUE(BootEraseBlocksOf(badSum.data(), badSum.size()).empty());
    EXPECT_TRUE(BootEraseBlocksOf(wide.data(), wide.size() - 1).empty()) << "not whole";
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

TEST_F(AreaFit, AUserAreaWithoutTheKeptTopIsRefused) {
    // The device's CRC range starts in the area that holds the kept top; a
    // device naming none cannot be checked, so nothing is erased.
    Device(CpuRX231, 11, AreaReply({{0xFFFC0000u, 0xFFFFBFFFu}}));
    int result = -1;
    EXPECT_EQ(Forced({}, result),
              (std::vector<std::string>{"NG: マイコンのユーザ領域 FFFC0000-FFFFBFFF に、上位16KB FFFFC000-FFFFFFFF "
                                        "まで続く領域がありません。マイコンの設定を確認してください",
                                        "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。"}));
    EXPECT_EQ(result, 0);
}
