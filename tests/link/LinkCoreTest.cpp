/*
 * Checks the serial side of the flash controller without hardware or real time: bit-rate lookups,
 * the receive ring, the trace lines, opening and closing the port, and the timers. A test opens
 * the port, injects bytes through the stub backend, then reads the ring positions, the log pane or
 * the message boxes. The ring, trace and port groups share one fixture under three alias names;
 * the timer tests build their own controller because they need a chosen clock start or no pane.
 * Time moves only through the virtual clock, so the timing checks are exact.
 */
#include "FlashWrRXCont.h"
#include "Recorders.h"
#include "SimLineStub.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {
struct Fixture : ::testing::Test {
    VirtualClock clock;
    RecordingLogPane pane;
    RecordingMessages boxes;
    // Not owned: the controller takes the backend over in SetUp, so this pointer is good only
    // while `c` lives.
    StubBackend* port = nullptr;
    // Declared last so that it is destroyed first, before the clock, pane and boxes it was given.
    std::unique_ptr<TFlashWrRXCont> c;

    void SetUp() override {
        auto b = std::make_unique<StubBackend>();
        port = b.get();
        c = std::make_unique<TFlashWrRXCont>(clock, std::move(b), &pane, &boxes, TProgSettings{});
    }
};
using Ring = Fixture;
using Trace = Fixture;
using Port = Fixture;
} // namespace

TEST(BitRates, TableAndFallback) {
    const int32_t rates[] = {9600, 19200, 38400, 115200};
    const char* labels[] = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(BitRateOfIndex(i), rates[i]);
        EXPECT_EQ(BitRateIndexOf(rates[i]), i);
        EXPECT_STREQ(BitRateLabel(i), labels[i]);
    }
    // A rate outside the four-entry table gives index 1 (19200), not an error.
    EXPECT_EQ(BitRateIndexOf(57600), 1);
    EXPECT_EQ(BitRateIndexOf(0), 1);
    EXPECT_EQ(PortNameOf(7), "COM7");
    EXPECT_EQ(PortNameOf(12), "COM12");
}

TEST(BitRates, ComponentRateNames) {
    for (uint32_t r : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 56000u, 57600u,
                       115200u, 128000u, 256000u})
        EXPECT_EQ(BaudRateValue(StrToBaudRate(std::to_string(r))), r);
    // An unknown or empty name falls back to 9600, unlike the index lookup above, which falls back
    // to 19200.
    EXPECT_EQ(StrToBaudRate("56700"), TBaudRate::br9600);
    EXPECT_EQ(StrToBaudRate(""), TBaudRate::br9600);
    EXPECT_EQ(BaudRateToStr(TBaudRate::br115200), "115200");
}

TEST_F(Ring, WrapsAcrossTheEnd) {
    // Unread bytes lie in slots 16380 to 16383 and 0 to 4: (5 - 16380) mod 16384 = 9. Peek offset
    // 5 therefore lands in slot 1, which holds 6.
    c->RxReadPos = 16380;
    c->RxWritePos = 5;
    for (int i = 0; i < 9; ++i) c->RxRing[(16380 + i) % 16384] = uint8_t(i + 1);
    EXPECT_EQ(c->RxAvailable(), 9);
    EXPECT_EQ(c->RxPeek(0), 1);
    EXPECT_EQ(c->RxPeek(5), 6);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c->RxReadByte(), i + 1);
    EXPECT_EQ(c->RxReadPos, 5);
    EXPECT_EQ(c->RxAvailable(), 0);
}

TEST_F(Ring, ReceiveEventWrapsAndTraces) {
    c->fDispDebugInfo = true;
    ASSERT_TRUE(c->OpenPort(1));
    c->RxWritePos = c->RxReadPos = 16380;
    port->Receive({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Four bytes fill slots 16380 to 16383 and the other six slots 0 to 5, so the next write goes
    // to 6.
    EXPECT_EQ(c->RxWritePos, 6);
    EXPECT_EQ(c->RxRing[16383], 4);
    EXPECT_EQ(c->RxRing[0], 5);
    EXPECT_EQ(pane.lines.back(), "RX: 01 02 03 04 05 06 07 08 09 0A ");
}

TEST_F(Ring, OverflowKeepsUnreadBytesAndDropsTheRest) {
    ASSERT_TRUE(c->OpenPort(1));
    std::vector<uint8_t> big(16380, 0x11);
    port->Receive(big);
    port->Receive({0x21, 0x22, 0x23, 0x24, 0x25});
    // Equal positions mean empty, so one of the 16384 slots must stay free. 16380 + 5 = 16385
    // bytes arrive, 16383 fit, and the last two, 0x24 and 0x25, are counted as overflow.
    EXPECT_EQ(c->RxAvailable(), 16383);
    EXPECT_EQ(c->RxOverflowCount, 2u);
    EXPECT_EQ(c->RxPeek(16380), 0x21);
    EXPECT_EQ(c->RxPeek(16382), 0x23);
}

TEST_F(Ring, SendWithFlushDropsLateBytes) {
    ASSERT_TRUE(c->OpenPort(1));
    port->Receive({0xAA, 0xBB});
    const uint8_t frame[] = {0x02, 0x00, 0x4F};
    EXPECT_EQ(c->SendBytes(frame, 3, true), 3);
    EXPECT_EQ(c->RxAvailable(), 0);
    port->Receive({0x06});
    // The flush also puts the positions back to 0, so the reply starts in slot 0 and not behind
    // the dropped bytes.
    EXPECT_EQ(c->RxRing[0], 0x06);
    // Without the flush the old bytes stay.
    EXPECT_EQ(c->SendBytes(frame, 3, false), 3);
    EXPECT_EQ(c->RxAvailable(), 1);
}

TEST_F(Trace, LineFormatsAndDisplayFlags) {
    ASSERT_TRUE(c->OpenPort(1));
    const uint8_t frame[] = {0x02, 0x00, 0x4F};
    c->SendBytes(frame, 3, true); // debug display off: trace not shown
    EXPECT_TRUE(pane.lines.empty());
    c->fDispDebugInfo = true;
    c->SendBytes(frame, 3, true);
    EXPECT_EQ(pane.lines.back(), "TX: 02 00 4F ");
    port->Receive({0x06, 0x15});
    EXPECT_EQ(pane.lines.back(), "RX: 06 15 ");
    // A line needs both the debug flag and the flag of its direction; with debug still on,
    // clearing these two silences TX and RX.
    c->fDispTxInfo = false;
    c->fDispRecInfo = false;
    const size_t before = pane.lines.size();
    c->SendBytes(frame, 3, true);
    port->Receive({0x06});
    EXPECT_EQ(pane.lines.size(), before);
}

TEST_F(Trace, MaskedBytesNeverShow) {
    c->fDispDebugInfo = true;
    ASSERT_TRUE(c->OpenPort(1));
    const uint8_t frame[] = {0x4E, '1', '2', '3', 0x03};
    // Bytes 1 to 3 are masked in the trace line only.
    c->SendBytes(frame, 5, true, TraceMask{1, 3});
    EXPECT_EQ(pane.lines.back(), "TX: 4E ** ** ** 03 ");
    EXPECT_EQ(port->written.size(), 5u); // the device still gets every byte
}

TEST_F(Trace, ThousandLineRule) {
    c->AddTrace("hidden", false);
    EXPECT_TRUE(pane.lines.empty());
    for (int i = 0; i < 999; ++i) c->AddTrace("x", true);
    c->AddTrace("999th", true);
    EXPECT_EQ(pane.lines.size(), 1000u);
    EXPECT_EQ(pane.clears, 0);
    // The pane already holds 1000 lines, so it is emptied before this one is added, leaving a
    // single line.
    c->AddTrace("next", true);
    ASSERT_EQ(pane.lines.size(), 1u);
    EXPECT_EQ(pane.lines[0], "next");
    c->LogPane = nullptr;
    c->AddTrace("nowhere", true); // no pane: nothing happens
}

TEST_F(Port, OpenFailureShowsTheMessage) {
    port->failOpen = true;
    EXPECT_FALSE(c->OpenPort(4));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "COM4がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。");
    EXPECT_FALSE(c->CommX1.Connected());
    EXPECT_EQ(c->SendBytes({0x01}, true), 0);
}

TEST_F(Port, OpenFailureWithAKnownReasonTellsItAfterTheMessage) {
    port->failOpen = true;
    port->failReason = "/dev/ttyUSB0 を開く権限がありません";
    EXPECT_FALSE(c->OpenPort(33));
    // A successful open between the two failures, then an empty reason: the second message must
    // not carry over the first one's text.
    port->failOpen = false;
    ASSERT_TRUE(c->OpenPort(33));
    port->failOpen = true;
    port->failReason.clear();
    EXPECT_FALSE(c->OpenPort(34));
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "COM33がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。"
                               "\n\n/dev/ttyUSB0 を開く権限がありません",
                               "COM34がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。"}));
}

TEST_F(Port, ReopenClosesFirstAndEmptiesTheRing) {
    ASSERT_TRUE(c->OpenPort(2));
    port->Receive({1, 2, 3});
    ASSERT_TRUE(c->OpenPort(3));
    EXPECT_EQ(port->closes, 1);
    EXPECT_EQ(c->RxAvailable(), 0);
    EXPECT_EQ(c->RxWritePos, 0);
    EXPECT_EQ(port->openedNames, (std::vector<std::string>{"COM2", "COM3"}));
    c->ClosePort();
    c->ClosePort(); // closing a closed port is harmless
    EXPECT_FALSE(c->CommX1.Connected());
}

TEST_F(Port, BitRateChangeAppliesWhileOpen) {
    ASSERT_TRUE(c->OpenPort(1));
    c->ApplyBitRate(115200);
    EXPECT_EQ(port->line.baud, 115200u);
    // 56700 is not a known rate name, so the line falls back to 9600 and does not stay at 115200.
    c->ApplyBitRate(56700);
    EXPECT_EQ(port->line.baud, 9600u);
}

TEST_F(Port, VanishedDeviceClosesThePortAndIsReportedOnce) {
    ASSERT_TRUE(c->OpenPort(1));
    port->lost("gone");
    port->lost("gone");
    EXPECT_FALSE(c->CommX1.Connected());
    ASSERT_EQ(pane.lines.size(), 1u);
    EXPECT_NE(pane.lines[0].find("COM1"), std::string::npos);
}

TEST(TickTimer, SurvivesTheWrap) {
    // The count starts at 0xFFFFFE00. After 743 ms it reads 743 - 512 = 231, and unsigned
    // subtraction still gives 743 elapsed, under 1000; another 257 ms makes exactly 1000, which
    // counts as expired.
    VirtualClock clock(0xFFFFFFFFu - 511); // 512 ms before the count wraps to 0
    TFlashWrRXCont c(clock, std::make_unique<StubBackend>(), nullptr, nullptr, TProgSettings{});
    EXPECT_EQ(c.TickTimer(0, 1000), 1);
    clock.Sleep(743);
    EXPECT_EQ(clock.GetTickCount(), 231u);
    EXPECT_EQ(c.TickTimer(1, 1000), 0);
    clock.Sleep(257);
    EXPECT_EQ(clock.GetTickCount(), 488u);
    EXPECT_EQ(c.TickTimer(1, 1000), 1);
    EXPECT_EQ(c.TickTimer(2, 1000), 0);
}

TEST(PollWait, TimesOutAfterItsTimeAndWakesOnData) {
    VirtualClock clock;
    auto b = std::make_unique<StubBackend>();
    StubBackend* port = b.get();
    TFlashWrRXCont c(clock, std::move(b), nullptr, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1));
    EXPECT_FALSE(c.WaitForBytes(1, 1000));
    EXPECT_GE(clock.NowUs(), 1'000'000u);
    // The wait may overrun its 1000 ms by less than 20 ms, which leaves room for polling steps.
    EXPECT_LT(clock.NowUs(), 1'020'000u);

    const uint64_t start = clock.NowUs();
    clock.ScheduleUs(3'500, [&] {
        port->input.push_back(0x06);
        // The byte is queued first and its event posted afterwards, so the wait has to let posted
        // events run in order to see it.
        clock.Post([&] { c.CommX1RxChar(port->InputCount()); });
    });
    EXPECT_TRUE(c.WaitForBytes(1, 1000));
    EXPECT_EQ(clock.NowUs() - start, 3'500u); // noticed when it arrived, not at the next 10 ms step
}
