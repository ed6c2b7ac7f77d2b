// Connection set-up against the simulated boot program.
#include "BootBench.h"
#include "BootConnect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
// A new fixture is built for each test, so the virtual clock, the wire log and the controller
// start fresh, and index 0 of the log is the first frame of that test's own connection.
struct Connect : ::testing::Test, BootBench {};
} // namespace

TEST_F(Connect, Rx231WithDefaultSettingsExchangesExactlyTheseFrames) {
    StartBoot(SimBootCpu::RX231);
    ASSERT_EQ(BootConnect(*c), 1);

    // The bool is true for a frame from the host. In the 0x3F frame 0x00C0 is 19200 / 100, the
    // frequency field is 0 for this CPU although the log shows 13.56 MHz, and the bytes add up to
    // 0x10B, so the SUM is 0x100 - 0x0B = 0xF5.
    const std::vector<std::pair<bool, Bytes>> expected = {
        {true, {0x00}},
        {true, {0x00}},
        {true, {0x00}},
        {false, {0x00}},
        {true, {0x55}},
        {false, {0xE6}},
        {true, {0x10, 0x04, 0x38, 0x61, 0x30, 0x32, 0xF1}},
        {false, {0x46}},
        {true, {0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01, 0xF5}},
        {false, {0x06}},
        {true, {0x06}},
        {false, {0x06}},
    };
    // The loop uses one index for both lists, so a log of another length has to stop the test
    // here.
    ASSERT_EQ(wire.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wire.log[i].fromHost, expected[i].first) << i;
        EXPECT_EQ(wire.log[i].bytes, expected[i].second) << i;
    }
    // The confirmation waits until the boot program has switched its UART.
    EXPECT_GE(wire.log[10].us - wire.log[9].us, 100'000u);

    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"SPEED :19200", "FREQ :13.56MHz", "逓倍比１ :2", "逓倍比２ :1"}));
    // After the connection Settings holds the same ratios that the frame carried and the log
    // shows.
    EXPECT_EQ(c->Settings.teibai1, 2);
    EXPECT_EQ(c->Settings.teibai2, 1);
    // 0x1F is the state once the bit rate is settled. BootConnect ends there and does not send the
    // 0x40 of BootStateTransition.
    EXPECT_EQ(boot->StatusCode(), 0x1F);
}

// The order of the reply decides, not the lowest number: {0x03, 0x00} gives mode 3. Unlike the
// RX231, this CPU is sent 0x21 and 0x11 between the device selection and the bit rate, which moves
// the 0x3F frame from index 5 of the sent frames to index 7.
TEST_F(Connect, Rx630SelectsTheFirstClockModeOfTheReply) {
    SimBootConfig cfg;
    cfg.cpu = SimBootCpu::RX630;
    cfg.clockModes = {0x03, 0x00};
    StartBoot(cfg, CpuRX630);
    ASSERT_EQ(BootConnect(*c), 1);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[4], (Bytes{0x10, 0x04, 0x37, 0x35, 0x30, 0x35, 0x1B}));
    EXPECT_EQ(sent[5], (Bytes{0x21}));
    EXPECT_EQ(sent[6], (Bytes{0x11, 0x01, 0x03, 0xEB}));
    // 0x054C is 1356, the 13.56 MHz in steps of 0.01 MHz.
    EXPECT_EQ(sent[7], (Bytes{0x3F, 0x07, 0x00, 0xC0, 0x05, 0x4C, 0x02, 0x04, 0x02, 0xA1}));
    EXPECT_EQ(sent[8], (Bytes{0x06}));
    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"SPEED :19200", "FREQ :13.56MHz", "逓倍比１ :4", "逓倍比２ :2"}));
}

TEST_F(Connect, Rx63TWithModeZero) {
    StartBoot(SimBootCpu::RX63T);
    ASSERT_EQ(BootConnect(*c), 1);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[4], (Bytes{0x10, 0x04, 0x37, 0x6E, 0x30, 0x35, 0xE2}));
    // Mode 0 is a mode like the others and has to be sent; it must not be taken for a missing one.
    EXPECT_EQ(sent[6], (Bytes{0x11, 0x01, 0x00, 0xEE}));
}

TEST_F(Connect, Rx231IgnoresTheRatioSettingsButShowsTheFrequencySetting) {
    TProgSettings s;
    s.BPSspeed = 19250; // the remainder is dropped
    s.teibai1 = 4;
    s.teibai2 = 2;
    s.freq = 12.0f;
    SimBootConfig cfg;
    boot = std::make_unique<SimBootRx>(wire, flash, cfg);
    wire.AttachDevice(boot.get());
    boot->Enter();
    MakeController(CpuRX231, s);
    ASSERT_EQ(BootConnect(*c), 1);
    // The frequency setting of 12 MHz reaches the log line but not the frame, whose frequency
    // field stays 0, and the ratios 4 and 2 are replaced by 2 and 1 in both.
    EXPECT_EQ(Sent()[5], (Bytes{0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01, 0xF5}));
    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"SPEED :19200", "FREQ :12.00MHz", "逓倍比１ :2", "逓倍比２ :1"}));
}

TEST_F(Connect, RefusedBitRateStillLogsTheSettingsThenTheForcedLine) {
    TProgSettings s;
    s.BPSspeed = 12345; // 12300 bit/s: not a rate the boot program can make
    SimBootConfig cfg;
    cfg.cpu = SimBootCpu::RX630;
    StartBoot(cfg, CpuRX630, s);
    EXPECT_EQ(BootConnect(*c), 0);
    // The order is part of the check: first the error code from the reply, then the settings, and
    // the failure line last.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"エラーコード: 24", "SPEED :12300", "FREQ :13.56MHz",
                                                    "逓倍比１ :4", "逓倍比２ :2", "NG: 新ビットレート選択"}));
    EXPECT_NE(Sent().back(), (Bytes{0x06})); // no confirmation after a refusal
}

TEST_F(Connect, WithTheDebugDisplayOffOnlyTheBitRateFailureShows) {
    TProgSettings s;
    s.BPSspeed = 12345;
    StartBoot(SimBootConfig{}, CpuRX231, s);
    // This has to follow StartBoot, because MakeController switches the debug lines on. The error
    // code and the settings then disappear, while the failure line is logged regardless.
    c->fDispDebugInfo = false;
    EXPECT_EQ(BootConnect(*c), 0);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"NG: 新ビットレート選択"}));
}

TEST_F(Connect, EarlyFailuresStopWithTheirOwnLine) {
    struct Case {
        const char* what;
        SimBootConfig cfg;
        int32_t cpuType;
        std::vector<std::string> lines;
        Bytes lastSent;
    };
    SimBootConfig matchFails;
    matchFails.matchFails = true;
    SimBootConfig wrongDevice; // an RX231 asked for as an RX630
    SimBootConfig clockSilent;
    clockSilent.cpu = SimBootCpu::RX630;
    clockSilent.silentCommand = 0x11;
    SimBootConfig clockInquirySilent;
    clockInquirySilent.cpu = SimBootCpu::RX630;
    clockInquirySilent.silentCommand = 0x21;
    // lastSent shows that nothing follows the failed step; after a failed matching, for example,
    // no device selection goes out. A silent clock mode selection has a failure line of its own,
    // but a silent clock mode inquiry has none, so its list is empty.
    const Case cases[] = {
        {"matching", matchFails, CpuRX231, {"NG: ビットレート合わせ込み"}, {0x55}},
        {"device",
         wrongDevice,
         CpuRX630,
         {"エラーコード: 21", "NG: デバイス選択"},
         {0x10, 0x04, 0x37, 0x35, 0x30, 0x35, 0x1B}},
        {"clock mode", clockSilent, CpuRX630, {"NG: クロックモード選択"}, {0x11, 0x01, 0x00, 0xEE}},
        {"clock mode inquiry", clockInquirySilent, CpuRX630, {}, {0x21}},
    };
    for (const auto& k : cases) {
        // A bench per case keeps the lines and frames of one failure out of the next. The
        // fixture's own bench stays unused here and its controller is null.
        BootBench b;
        b.StartBoot(k.cfg, k.cpuType);
        EXPECT_EQ(BootConnect(*b.c), 0) << k.what;
        EXPECT_EQ(b.pane.lines, k.lines) << k.what;
        EXPECT_EQ(b.Sent().back(), k.lastSent) << k.what;
    }
}

TEST_F(Connect, ClockModeReplyWithoutAnyModeSelectsNothing) {
    // The four replies answer 0x00, 0x55, the device selection and 0x21 in turn. The last one has
    // size 0, so its third byte 0xCF is already the SUM; a reader that took that byte without
    // looking at the size would select mode 0xCF.
    StartScript(CpuRX630, {{0x00}, {0xE6}, {0x06}, {0x31, 0x00, 0xCF}});
    EXPECT_EQ(BootConnect(*c), 0);
    EXPECT_EQ(Sent().back(), (Bytes{0x21})); // its SUM is not taken for a mode
    EXPECT_TRUE(pane.lines.empty());
}

// The new bit rate's 16-bit fields and the frequency line for any number the
// settings can hold, the absurd ones included: nearest 0.01 MHz, never
// wrapped, never a crash.
TEST(BootValues, FieldsAndTheFrequencyLineForAnySetting) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Freq {
        float mhz;
        uint16_t sent;
        const char* line;
    };
    // The field is clamped but the text is not: 1234.5 MHz would be 123450 and is sent as 65535,
    // yet shown in full, and -1.5 is sent as 0 but shown as -1.50. A negative value that rounds to
    // zero loses its minus sign. Converting NaN to an integer is undefined in C++, so it needs a
    // result of its own, 0.
    const Freq freqs[] = {
        {13.56f, 1356, "13.56"},
        {4.20f, 420, "4.20"}, // the float's product truncated gave 419
        {8.40f, 840, "8.40"}, // and 839
        {20.0f, 2000, "20.00"},
        {0.125f, 13, "0.13"}, // half away from zero
        {0.0f, 0, "0.00"},
        {-0.004f, 0, "0.00"},
        {-1.5f, 0, "-1.50"},
        {655.35f, 65535, "655.35"},
        {1234.5f, 65535, "1,234.50"},
        {1e15f, 65535, "999,999,986,991,104.00"},
        {1e17f, 65535, "99,999,998,430,674,944.00"},
        {3.4e38f, 65535, "339,999,995,214,436,424,907,732,413,799,364,296,704.00"},
        {inf, 65535, "INF"},
        {-inf, 0, "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "NAN"},
    };
    for (const Freq& f : freqs) {
        EXPECT_EQ(BootFrequencyValue(f.mhz), f.sent) << f.line;
        EXPECT_EQ(BootFormatMHz(f.mhz), f.line);
    }
    // The division by 100 drops the remainder: 6553599 gives 65535, while 6553600 gives 65536 and
    // is held at 65535. Negative rates give 0; cut to 16 bits, -100 would turn into 65535. The
    // lowest int32_t is written as a subtraction because 2147483648 does not fit an int.
    const std::pair<int32_t, uint16_t> rates[] = {
        {19200, 192},        {19250, 192}, {115200, 1152}, {6553599, 65535}, {6553600, 65535},
        {2147483647, 65535}, {99, 0},      {0, 0},         {-100, 0},        {-2147483647 - 1, 0},
    };
    for (const auto& [bps, sent] : rates) EXPECT_EQ(BootBitRateValue(bps), sent) << bps;
}

// A frequency beyond anything a device takes reaches the RX630 as the
// largest value the field holds, which it refuses; the run logs it and goes
// on to its failure line.
TEST_F(Connect, AnAbsurdFrequencyIsSentAsTheFieldsLargestValueAndRefused) {
    TProgSettings s;
    s.freq = 1e17f;
    SimBootConfig cfg;
    // It takes an RX630 to show this, since the frame for an RX231 carries 0 whatever the
    // frequency setting is. The refusal is error code 25 here, where the refused 12300 bit/s gave
    // 24.
    cfg.cpu = SimBootCpu::RX630;
    StartBoot(cfg, CpuRX630, s);
    EXPECT_EQ(BootConnect(*c), 0);
    EXPECT_EQ(Sent()[7], (Bytes{0x3F, 0x07, 0x00, 0xC0, 0xFF, 0xFF, 0x02, 0x04, 0x02, 0xF4}));
    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"エラーコード: 25", "SPEED :19200", "FREQ :99,999,998,430,674,944.00MHz",
                                        "逓倍比１ :4", "逓倍比２ :2", "NG: 新ビットレート選択"}));
}
