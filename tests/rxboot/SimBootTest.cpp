// The simulated boot program on its own: raw frames and its answers, rate
// handling, framing across writes, reset.
#include "BootBench.h"
#include "BootCommands.h"
#include "BootConnect.h"
#include "BootProgramming.h"

#include <gtest/gtest.h>

namespace {
Bytes WithSum(Bytes b) {
    unsigned s = 0;
    for (uint8_t x : b)
        s += x;
    b.push_back(uint8_t((256 - s % 256) % 256));
    return b;
}

struct SimBoot : ::testing::Test, BootBench {
    // Sends raw bytes and returns what comes back within `ms`.
    Bytes Exchange(const Bytes& frame, uint32_t ms = 200) {
        c->SendBytes(frame, true);
        c->PollWait(ms, [] { return false; });
        Bytes got;
        while (c->RxAvailable() > 0)
            got.push_back(c->RxReadByte());
        return got;
    }
    void Ready(SimBootConfig cfg = {}) {
        StartBoot(cfg, CpuTypeOf(cfg.cpu));
        ASSERT_EQ(BootConnect(*c), 1);
        ASSERT_EQ(BootEnterProgramState(*c, 1), 1);
    }
};
} // namespace

TEST_F(SimBoot, AnswersToRawFrames) {
    Ready();
    struct Step {
        const char* what;
        Bytes frame;
        Bytes reply;
    };
    Bytes unit = {0x50, 0xFF, 0xFC, 0x00, 0x80};
    unit.resize(5 + 256, 0x00);
    const Step steps[] = {
        {"blank check", {0x4D}, {0x06}},
        {"bad SUM", {0x71, 0x04, 0x01, 0xFE, 0xFF, 0xFF, 0x00}, {0xF1, 0x11}},
        {"lock bit outside the user area", WithSum({0x71, 0x04, 0x01, 0x00, 0x00, 0x00}), {0xF1, 0x2A}},
        {"not a command", {0x33}, {0xB3, 0x80}},
        {"device selection after the transition", {0x10, 0x04, 0x38, 0x61, 0x30, 0x32, 0xF1}, {0x90, 0x80}},
        {"RX231 erases by address only", {0x48}, {0x06}},
        {"block number", {0x58, 0x01, 0x04, 0xA3}, {0xD8, 0x80}},
        {"address below the user area", WithSum({0x59, 0x04, 0xFF, 0xFB, 0x00, 0x00}), {0xD9, 0x2A}},
        {"end of erase", {0x59, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7}, {0x06}},
        {"programming selection", {0x43}, {0x06}},
        {"unit not on a 256-byte boundary", WithSum(unit), {0xD0, 0x2A}},
        {"end of programming", {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}, {0x06}},
        {"status", {0x4F}, WithSum({0x5F, 0x02, 0x3F, 0x2A})},
        {"CRC of erased flash", {0x9F}, {0x9F, 0x39, 0x9F}},
    };
    for (const auto& s : steps)
        EXPECT_EQ(Exchange(s.frame), s.reply) << s.what;
}

TEST_F(SimBoot, MemoryReadReturnsTheFlash) {
    Ready();
    for (size_t i = 0; i < 256; ++i)
        flash.bytes[0x100 + i] = uint8_t(i ^ 0x5A);
    int length = 0;
    ASSERT_EQ(BootReadMemory(*c, 1, 0xFFFC0100, 0, length, 256), 1);
    EXPECT_EQ(length, 262);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(c->ReplyBuffer[5 + i], uint8_t(i ^ 0x5A));
    EXPECT_EQ(BootReadMemory(*c, 1, 0xFFFFFF80, 1, length, 256), 0); // runs past the top
}

TEST_F(SimBoot, MatchingAdoptsTheHostsRate) {
    SimBootConfig cfg;
    boot = std::make_unique<SimBootRx>(wire, flash, cfg);
    wire.AttachDevice(boot.get());
    wire.SetDeviceBaud(9600);
    boot->Enter();
    TProgSettings s;
    s.BaudRate = 38400;
    s.BPSspeed = 38400;
    MakeController(CpuRX231, s);
    ASSERT_EQ(BootConnect(*c), 1);
    EXPECT_EQ(wire.DeviceBaud(), 38400u);
}

TEST_F(SimBoot, NewBitRateSwitchesTheDevice) {
    StartBoot(SimBootCpu::RX231);
    ASSERT_EQ(BootMatchBitRate(*c), 1);
    ASSERT_EQ(BootSelectDevice(*c, "8a02"), 1);
    // The tool stays at 19200, so the device no longer understands it.
    EXPECT_EQ(BootSelectBitRate(*c, 384, 0, 2, 1), 0);
    EXPECT_EQ(wire.DeviceBaud(), 38400u);
}

// After acknowledging the new bit rate the UART switches over and loses what
// arrives meanwhile: a host must pause before its confirmation, and the
// tool's pause is long enough.
TEST_F(SimBoot, AConfirmationSentDuringTheSwitchIsLost) {
    const Bytes select19200 = {0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01, 0xF5};
    const struct {
        uint32_t pauseMs;
        bool answered;
    } rows[] = {{0, false}, {10, false}, {60, true}, {100, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pauseMs);
        StartBoot(SimBootCpu::RX231);
        ASSERT_EQ(BootMatchBitRate(*c), 1);
        ASSERT_EQ(BootSelectDevice(*c, "8a02"), 1);
        c->SendBytes(select19200, true);
        ASSERT_TRUE(c->WaitForBytes(1, 1000));
        ASSERT_EQ(c->RxReadByte(), 0x06);
        if (r.pauseMs > 0) clock.Sleep(r.pauseMs);
        EXPECT_EQ(Exchange({0x06}), r.answered ? Bytes{0x06} : Bytes{});
        EXPECT_EQ(boot->lostWhileSwitching, r.answered ? 0u : 1u);
        EXPECT_EQ(boot->StatusCode(), r.answered ? 0x1F : 0x13);
    }
    // The tool's own exchange, with its pause, passes.
    StartBoot(SimBootCpu::RX231);
    ASSERT_EQ(BootMatchBitRate(*c), 1);
    ASSERT_EQ(BootSelectDevice(*c, "8a02"), 1);
    EXPECT_EQ(BootSelectBitRate(*c, 192, 0, 2, 1), 1);
    EXPECT_EQ(boot->StatusCode(), 0x1F) << "waiting for the state transition";
    EXPECT_EQ(boot->lostWhileSwitching, 0u);
}

TEST_F(SimBoot, FramesSplitAcrossWritesAndStalePieces) {
    StartBoot(SimBootCpu::RX231);
    ASSERT_EQ(BootMatchBitRate(*c), 1);
    // A piece of a frame that is never completed is forgotten after a pause.
    c->SendBytes({0x10, 0x04, 0x38}, true);
    clock.Sleep(300);
    c->SendBytes({0x10, 0x04}, true);
    clock.Sleep(5);
    c->SendBytes({0x38, 0x61, 0x30, 0x32, 0xF1}, false);
    ASSERT_TRUE(c->WaitForBytes(1, 1000));
    clock.Sleep(100);
    c->clock.ProcessMessages();
    ASSERT_EQ(c->RxAvailable(), 1);
    EXPECT_EQ(c->RxReadByte(), 0x46);
}

TEST_F(SimBoot, ResetHandsBackToTheFirmwareAndFallsSilent) {
    Ready();
    BootReset(*c);
    EXPECT_TRUE(c->ReplyReceived);
    clock.RunUntilIdle();
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(boot->Running());
    EXPECT_TRUE(Exchange({0x4F}).empty());
    // The next restart into the boot program begins with matching again.
    boot->Enter();
    EXPECT_EQ(BootConnect(*c), 1);
}

TEST_F(SimBoot, LockedBlocksRefuseEraseUntilLockBitsAreDisabled) {
    SimBootConfig cfg;
    cfg.cpu = SimBootCpu::RX630;
    Ready(cfg);
    ASSERT_EQ(BootProgramLockBit(*c, 0xFFFEFFFF), 1);
    EXPECT_TRUE(boot->BlockLocked(0xFFFEFFFF));
    flash.bytes[0] = 0;
    ClearLog();
    EXPECT_EQ(BootEraseUserArea(*c, 1), 0);
    EXPECT_TRUE(Logged("エラーコード: 51"));
    ASSERT_EQ(BootDisableLockBit(*c), 1);
    EXPECT_EQ(BootEraseUserArea(*c, 1), 1);
    EXPECT_FALSE(boot->BlockLocked(0xFFFEFFFF));
}

TEST_F(SimBoot, EveryUserAreaAddressBelongsToOneEraseBlock) {
    for (SimBootCpu cpu : {SimBootCpu::RX231, SimBootCpu::RX630, SimBootCpu::RX63T}) {
        for (uint32_t size : SimBootUserAreaSizes(cpu)) {
            SCOPED_TRACE(size);
            const uint32_t base = uint32_t(0x100000000ull - size);
            const auto blocks = SimBootEraseBlocks(cpu, base);
            uint64_t total = 0;
            uint32_t next = 0xFFFFFFFFu;
            for (const auto& b : blocks) {
                EXPECT_EQ(uint64_t(b.start) + b.size - 1, next);
                next = b.start - 1;
                total += b.size;
            }
            EXPECT_EQ(total, size);
            EXPECT_EQ(blocks.back().start, base);
            if (cpu != SimBootCpu::RX231) // erased by number, not by address
                EXPECT_LE(blocks.size(), 255u) << "block numbers fit the erase command's byte";
        }
    }
    // Blocks 0-3 of an RX630 are the top 16 KB an update keeps, and blocks
    // 4-29 end at 0xFFFC0000 whatever the size of the part.
    const auto blocks2M = SimBootEraseBlocks(SimBootCpu::RX630, 0xFFE00000u);
    EXPECT_EQ(blocks2M[3].start, 0xFFFFC000u);
    EXPECT_EQ(blocks2M[29].start, 0xFFFC0000u);
}

// The RX630 and RX63T check the clock they are asked to run from at the new
// bit rate's selection, against what their inquiries tell: the input clock
// first (0x25), then the ratios of the ratio inquiry (0x26), then the clocks
// those make against the frequency inquiry's ranges (0x27), then the bit
// rate (0x24).
TEST_F(SimBoot, NewBitRateChecksTheClockAsTheInquiriesTellIt) {
    for (SimBootCpu cpu : {SimBootCpu::RX630, SimBootCpu::RX63T}) {
        SCOPED_TRACE(cpu == SimBootCpu::RX630 ? "RX630" : "RX63T");
        auto toBitRate = [&] {
            StartBoot(cpu);
            ASSERT_EQ(BootMatchBitRate(*c), 1);
            ASSERT_EQ(BootSelectDevice(*c, c->DeviceCode), 1);
            ASSERT_EQ(Exchange({0x11, 0x01, 0x00, 0xEE}), Bytes{0x06});
        };
        toBitRate();
        // What the device tells: ratios per clock, and each clock's range.
        const Bytes ratios = Exchange({0x22});
        const Bytes clocks = Exchange({0x23});
        ASSERT_GE(ratios.size(), 4u);
        ASSERT_EQ(ratios[0], 0x32);
        ASSERT_EQ(ratios[2], 2) << "system and peripheral clock";
        std::vector<std::vector<uint8_t>> offered;
        for (size_t at = 3, k = 0; k < 2; ++k) {
            offered.emplace_back(ratios.begin() + long(at) + 1, ratios.begin() + long(at) + 1 + ratios[at]);
            at += 1 + ratios[at];
        }
        ASSERT_EQ(clocks.size(), 3u + 8 + 1) << "code, size, count, two ranges, SUM";
        ASSERT_EQ(clocks[0], 0x33);
        auto be16 = [&](size_t i) { return uint32_t(clocks[i] << 8 | clocks[i + 1]); };
        const uint32_t range[2][2] = {{be16(3), be16(5)}, {be16(7), be16(9)}};

        auto expected = [&](uint32_t f, uint8_t r1, uint8_t r2, uint32_t bps) -> Bytes {
            // The input a main clock of these devices takes: 8.00 to 16.00 MHz.
            if (f < 800 || f > 1600) return {0xBF, 0x25};
            const uint8_t r[2] = {r1, r2};
            for (int k = 0; k < 2; ++k)
                if (std::find(offered[size_t(k)].begin(), offered[size_t(k)].end(), r[k]) == offered[size_t(k)].end())
                    return {0xBF, 0x26};
            for (int k = 0; k < 2; ++k)
                if (f * r[k] < range[k][0] || f * r[k] > range[k][1]) return {0xBF, 0x27};
            if (bps != 19200) return {0xBF, 0x24};
            return {0x06};
        };
        for (uint32_t bps : {19200u, 12300u})
            for (uint32_t f : {0u, 799u, 800u, 1356u, 1600u, 1601u, 65535u})
                for (uint8_t r1 : {0, 1, 3, 8, 16})
                    for (uint8_t r2 : {1, 2, 5, 8}) {
                        const Bytes want = expected(f, r1, r2, bps);
                        const Bytes frame = WithSum({0x3F, 0x07, uint8_t(bps / 100 >> 8), uint8_t(bps / 100),
                                                     uint8_t(f >> 8), uint8_t(f), 0x02, r1, r2});
                        EXPECT_EQ(Exchange(frame), want) << f << " x" << int(r1) << " x" << int(r2) << " " << bps;
                        if (want == Bytes{0x06}) toBitRate();
                    }
        EXPECT_EQ(Exchange(WithSum({0x3F, 0x07, 0x00, 0xC0, 0x05, 0x4C, 0x03, 0x04, 0x02})), (Bytes{0xBF, 0x26}))
            << "three ratios";
    }
}

// The RX231 runs its boot program from its own oscillator: the frequency
// field is a placeholder and the ratios fixed, so only the bit rate is
// checked (the tool sends 0, 2 and 1), and it has no clock to tell of.
TEST_F(SimBoot, Rx231ChecksOnlyTheBitRateAndTellsNoClock) {
    const struct {
        Bytes fields; // frequency (2 bytes), count, ratio 1, ratio 2
        uint32_t bps;
        Bytes reply;
    } rows[] = {
        {{0x00, 0x00, 0x02, 0x02, 0x01}, 19200, {0x06}}, // what the tool sends
        {{0x05, 0x4C, 0x02, 0x04, 0x02}, 19200, {0x06}}, // what the command menu sends
        {{0xFF, 0xFF, 0x00, 0x00, 0x00}, 19200, {0x06}},
        {{0x00, 0x00, 0x02, 0x02, 0x01}, 12300, {0xBF, 0x24}},
    };
    for (const auto& r : rows) {
        StartBoot(SimBootCpu::RX231);
        ASSERT_EQ(BootMatchBitRate(*c), 1);
        ASSERT_EQ(BootSelectDevice(*c, "8a02"), 1);
        for (uint8_t inquiry : {0x21, 0x22, 0x23})
            EXPECT_EQ(Exchange({inquiry}), (Bytes{uint8_t(inquiry | 0x80), 0x80})) << int(inquiry);
        Bytes frame = {0x3F, 0x07, uint8_t(r.bps / 100 >> 8), uint8_t(r.bps / 100)};
        frame.insert(frame.end(), r.fields.begin(), r.fields.end());
        EXPECT_EQ(Exchange(WithSum(frame)), r.reply) << r.bps;
    }
}

// The user area inquiry belongs to the inquiry/selection state: answered up
// to the transition to the programming/erasure state, a command error from
// the ID code wait on.
TEST_F(SimBoot, TheUserAreaInquiryOnlyBeforeTheStateTransition) {
    const Bytes area = {0x35, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xCA};
    const Bytes refused = {0xA5, 0x80};
    for (SimBootCpu cpu : {SimBootCpu::RX231, SimBootCpu::RX630}) {
        SCOPED_TRACE(cpu == SimBootCpu::RX231 ? "RX231" : "RX630");
        StartBoot(cpu);
        ASSERT_EQ(BootMatchBitRate(*c), 1);
        EXPECT_EQ(Exchange({0x25}), area) << "waiting for the device selection";
        ASSERT_EQ(BootConnect(*c), 0) << "matched already: the connection's own matching fails";
        StartBoot(cpu);
        ASSERT_EQ(BootConnect(*c), 1);
        EXPECT_EQ(boot->StatusCode(), 0x1F);
        EXPECT_EQ(Exchange({0x25}), area) << "after the new bit rate";
        EXPECT_EQ(Exchange({0x25}), area) << "as often as asked";
        EXPECT_EQ(Exchange({0x40}), Bytes{0x16}) << "the ID code wait";
        EXPECT_EQ(Exchange({0x25}), refused);
        StartBoot(cpu);
        ASSERT_EQ(BootConnect(*c), 1);
        ASSERT_EQ(BootEnterProgramState(*c, 1), 1);
        EXPECT_EQ(Exchange({0x25}), refused) << "programming/erasure state";
        EXPECT_EQ(Exchange({0x4F}), WithSum({0x5F, 0x02, 0x3F, 0x80})) << "the refusal is the last error";
    }
}
