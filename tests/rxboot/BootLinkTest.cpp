// Reply readers and single commands against a scripted device.
#include "BootBench.h"
#include "BootCommands.h"
#include "BootConnect.h"
#include "BootFrames.h"
#include "BootLink.h"

#include <gtest/gtest.h>

namespace {
// A data reply with its SUM, made independently of the tool's BootSum.
Bytes WithSum(Bytes b) {
    unsigned s = 0;
    for (uint8_t x : b)
        s += x;
    // 256 - s % 256 runs from 1 to 256, and the outer % 256 turns the 256 into 0. For 0x30, 0x00
    // the result is 0xD0.
    b.push_back(uint8_t((256 - s % 256) % 256));
    return b;
}

struct Link : ::testing::Test, BootBench {};
} // namespace

TEST_F(Link, AckErrorReplyAndTimeOut) {
    // Each command uses up one reply. The last two both end in a time-out: a lone 0xE0, then an
    // empty reply, which takes its turn without sending anything.
    StartScript(CpuRX231, {{0x06}, {0xE0, 0x61}, {0xE0}, {}});
    EXPECT_EQ(BootSimpleCommand(*c, 0x48, 0x06), 1);
    EXPECT_TRUE(c->ReplyReceived);
    EXPECT_TRUE(pane.lines.empty());

    EXPECT_EQ(BootSimpleCommand(*c, 0x48, 0x06), 0);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"エラーコード: 61"}));
    // The first command left this true, so a failing command has to clear it.
    EXPECT_FALSE(c->ReplyReceived);

    // A lone error byte: the error code never comes, so the wait runs out, silently.
    ClearLog();
    // The time is virtual, so the bounds measure the wait itself and not the speed of the machine:
    // 1000 ms for the missing byte and less than 50 ms for the traffic on the line.
    uint64_t t0 = NowMs();
    EXPECT_EQ(BootSimpleCommand(*c, 0x48, 0x06), 0);
    EXPECT_GE(NowMs() - t0, 1000u);
    EXPECT_LT(NowMs() - t0, 1050u);
    EXPECT_TRUE(pane.lines.empty());

    t0 = NowMs();
    EXPECT_EQ(BootSimpleCommand(*c, 0x48, 0x06), 0);
    EXPECT_GE(NowMs() - t0, 1000u);
    EXPECT_TRUE(pane.lines.empty());
}

TEST_F(Link, ErrorLineIsADebugLine) {
    StartScript(CpuRX231, {{0xE0, 0x61}});
    c->fDispDebugInfo = false;
    EXPECT_EQ(BootSimpleCommand(*c, 0x48, 0x06), 0);
    EXPECT_TRUE(pane.lines.empty());
}

TEST_F(Link, LockBitStatusByte) {
    StartScript(CpuRX231, {{0x40}, {0x00}, {0xF1, 0x2A}});
    // status is written on a failure too, with the error code, so a caller has to look at the
    // return value before using it. Both 0x40 and 0x00 count as success, and judging them is left
    // to the caller. 0xEE occurs in none of the replies, so a status left untouched would show.
    uint8_t status = 0xEE;
    EXPECT_EQ(BootReadLockBit(*c, 0xFFFEFFFF, status), 1);
    EXPECT_EQ(status, 0x40);
    EXPECT_EQ(BootReadLockBit(*c, 0xFFFEFFFF, status), 1);
    EXPECT_EQ(status, 0x00);
    EXPECT_EQ(BootReadLockBit(*c, 0xFFFEFFFF, status), 0);
    EXPECT_EQ(status, 0x2A);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"エラーコード: 2A"}));
    EXPECT_EQ(Sent().back(), (Bytes{0x71, 0x04, 0x01, 0xFE, 0xFF, 0xFF, 0x8E}));
}

TEST_F(Link, DataReplies) {
    // A size of 0x80 and data from 0x80 to 0xFF would go wrong if bytes were handled as signed.
    // length counts the whole reply: 2 + 0x80 + 1 = 0x83, with the last data byte at index 0x81.
    Bytes big = {0x30, 0x80};
    for (int i = 0; i < 0x80; ++i)
        big.push_back(uint8_t(0x80 + i));
    // This is the largest size one byte can announce: 2 + 255 + 1 = 258 bytes, which fills buf
    // exactly.
    Bytes full = {0x30, 0xFF};
    for (int i = 0; i < 0xFF; ++i)
        full.push_back(uint8_t(i));
    StartScript(CpuRX231, {{0x30, 0x00, 0xD0}, WithSum(big), WithSum(full), {0x30, 0x01, 0x05, 0x00}});
    std::array<uint8_t, 258> buf{};
    int length = 0;
    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 1);
    EXPECT_EQ(length, 3);

    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 1);
    EXPECT_EQ(length, 0x83);
    EXPECT_EQ(buf[2], 0x80);
    EXPECT_EQ(buf[0x81], 0xFF);

    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 1);
    EXPECT_EQ(length, 258);

    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 0); // wrong SUM
    // length is set although the SUM is wrong, so it is no sign of success.
    EXPECT_EQ(length, 4);
    EXPECT_TRUE(pane.lines.empty());
}

TEST_F(Link, WrongReplyCodeFailsAtOnceAndTheNextCommandStartsClean) {
    StartScript(CpuRX231, {{0x31, 0x05, 0x01}, {0x30, 0x00, 0xD0}});
    std::array<uint8_t, 258> buf{};
    int length = 0;
    // Set by hand, so that the false below can only come from the failed command.
    c->ReplyReceived = true;
    const uint64_t t0 = NowMs();
    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 0);
    // The reply announces five data bytes and sends one, but the wrong first byte settles it
    // without waiting for the rest.
    EXPECT_LT(NowMs() - t0, 50u);
    EXPECT_FALSE(c->ReplyReceived);
    EXPECT_EQ(c->RxAvailable(), 3); // left for the next command's flush
    // If the old bytes were still there, 0x31 would be taken for the start of this reply and fail
    // it as well.
    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 1);
    EXPECT_EQ(length, 3);
}

TEST_F(Link, IncompleteDataReplyTimesOut) {
    // Size 0x05 means eight bytes in all, of which four come. Unlike after a wrong SUM, length is
    // then not written and keeps its -1.
    StartScript(CpuRX231, {{0x30, 0x05, 0x01, 0x02}});
    std::array<uint8_t, 258> buf{};
    int length = -1;
    const uint64_t t0 = NowMs();
    EXPECT_EQ(BootSupportedDeviceInquiry(*c, buf, length), 0);
    EXPECT_GE(NowMs() - t0, 1000u);
    EXPECT_EQ(length, -1);
    EXPECT_FALSE(c->ReplyReceived);
}

TEST_F(Link, DataReplyLargerThanTheCallersBufferIsNotStored) {
    Bytes r = {0x30, 0x20};
    r.resize(0x22, 0x11);
    StartScript(CpuRX231, {WithSum(r)});
    // The reply has 35 bytes and the span passed below only 16, but the storage behind it has 40.
    // A write past the span would therefore land in the storage, where the loop finds it. The loop
    // also shows that no part of the reply is stored up to the limit.
    std::array<uint8_t, 40> storage{};
    int length = 0;
    EXPECT_EQ(BootInquiry(*c, 0x20, 0x30, std::span<uint8_t>(storage.data(), 16), length), 0);
    for (uint8_t b : storage)
        EXPECT_EQ(b, 0);
}

TEST_F(Link, LongReplies) {
    // Four size bytes follow the code, highest first, so the data starts at index 5 and two data
    // bytes make a reply of 5 + 2 + 1 = 8 bytes.
    Bytes good = {0x52, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB};
    StartScript(CpuRX231, {WithSum(good), {0x52, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0x00}});
    int length = 0;
    EXPECT_EQ(BootReadMemory(*c, 1, 0xFFFC0000, 0, length, 2), 1);
    EXPECT_EQ(length, 8);
    // A wrong SUM fails although every byte came; the bytes stay in ReplyBuffer.
    c->ReplyBuffer.fill(0);
    EXPECT_EQ(BootReadMemory(*c, 1, 0xFFFC0000, 0, length, 2), 0);
    EXPECT_EQ(c->ReplyBuffer[5], 0xAA);
    EXPECT_EQ(c->ReplyBuffer[6], 0xBB);
    EXPECT_EQ(Sent().front(),
              (Bytes{0x52, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xA7}));
}

TEST_F(Link, LongReplyBeyondReplyBufferFailsWithoutWritingIt) {
    // 2048 data bytes announced: 2054 in all, more than the 1280 of ReplyBuffer.
    // The first bytes alone decide it.
    Bytes huge = {0x52, 0x00, 0x00, 0x08, 0x00};
    // Only 40 bytes ever come, so a reader that waited for the announced length would run into its
    // time-out and miss the bound below.
    huge.resize(40, 0x5A);
    StartScript(CpuRX231, {huge});
    c->ReplyBuffer.fill(0);
    int length = -1;
    const uint64_t t0 = NowMs();
    EXPECT_EQ(BootReadMemory(*c, 1, 0xFFFC0000, 0, length, 2048), 0);
    EXPECT_LT(NowMs() - t0, 100u); // no waiting for bytes that could not be kept
    EXPECT_EQ(length, -1);
    for (uint8_t b : c->ReplyBuffer)
        ASSERT_EQ(b, 0);
}

TEST_F(Link, DeviceSelectionAcknowledgementByCpu) {
    struct Case {
        int32_t cpu;
        uint8_t reply;
        int result;
    };
    // The RX231 acknowledges with 0x46 and the RX630 with 0x06, and the wrong one of the two is a
    // failure. The same 0x21 follows in all cases, so the result depends on the first byte and the
    // CPU alone.
    for (const Case k : {Case{CpuRX231, 0x46, 1}, Case{CpuRX231, 0x06, 0}, Case{CpuRX630, 0x06, 1},
                         Case{CpuRX63T, 0x46, 0}}) {
        BootBench b;
        b.StartScript(k.cpu, {{k.reply, 0x21}});
        EXPECT_EQ(BootSelectDevice(*b.c, b.c->DeviceCode), k.result) << k.cpu << " " << int(k.reply);
    }
}

TEST_F(Link, StateTransitionStatus) {
    struct Case {
        int32_t cpu;
        uint8_t reply;
        int result;
    };
    // 0x06 passes for the RX231 and fails for the RX630, and 0x26 does the reverse. 0x16 passes
    // for both CPUs it is tried on.
    for (const Case k : {Case{CpuRX231, 0x26, 0}, Case{CpuRX231, 0x16, 1}, Case{CpuRX231, 0x06, 1},
                         Case{CpuRX630, 0x26, 1}, Case{CpuRX630, 0x06, 0}, Case{CpuRX63T, 0x16, 1}}) {
        BootBench b;
        b.StartScript(k.cpu, {{k.reply}});
        uint8_t status = 0xEE;
        EXPECT_EQ(BootStateTransition(*b.c, status), k.result) << k.cpu << " " << int(k.reply);
        // The reply is handed over even when it is refused, so a caller can still see what came.
        EXPECT_EQ(status, k.reply);
        EXPECT_EQ(b.Sent(), (std::vector<Bytes>{{0x40}}));
    }
    BootBench silent;
    silent.StartScript(CpuRX231, {});
    uint8_t status = 0xEE;
    EXPECT_EQ(BootStateTransition(*silent.c, status), 0);
    // Silence sets status to 0, which sets it apart from a refused reply.
    EXPECT_EQ(status, 0);
}

TEST_F(Link, BitRateWithoutFirstAcknowledgementSendsNoConfirmation) {
    StartScript(CpuRX231, {});
    const uint64_t t0 = NowMs();
    EXPECT_EQ(BootSelectBitRate(*c, 192, 0, 2, 1), 0);
    // This is 100 ms more than the reply wait of the other commands, so a caller has to allow for
    // the longer failure.
    EXPECT_GE(NowMs() - t0, 1100u);
    EXPECT_LT(NowMs() - t0, 1150u);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01, 0xF5}}));
}

TEST_F(Link, BitRateMatchingOutcomes) {
    struct Case {
        const char* what;
        std::deque<Bytes> replies;
        int result;
        std::vector<Bytes> sent;
    };
    const Bytes z = {0x00}, u = {0x55};
    // Only silence leads to another 0x00, up to 30 in all. A wrong byte ends the matching at once,
    // and 0x55 is not repeated when it gets no answer. None of the cases logs a line; the failure
    // line appears when BootConnect does the matching.
    const Case cases[] = {
        {"answer to the third 0x00", {{}, {}, {0x00}, {0xE6}}, 1, {z, z, z, u}},
        {"first byte not 0x00", {{0xFF}}, 0, {z}},
        {"0x55 refused", {{0x00}, {0xFF}}, 0, {z, u}},
        {"0x55 unanswered", {{0x00}}, 0, {z, u}},
        {"never answers", {}, 0, std::vector<Bytes>(30, z)},
    };
    for (const auto& k : cases) {
        BootBench b;
        b.StartScript(CpuRX231, k.replies);
        EXPECT_EQ(BootMatchBitRate(*b.c), k.result) << k.what;
        EXPECT_EQ(b.Sent(), k.sent) << k.what;
        EXPECT_TRUE(b.pane.lines.empty()) << k.what;
    }
}

TEST_F(Link, ResetWaitsForItsEchoButReportsNothing) {
    StartScript(CpuRX231, {{0x9D}});
    BootReset(*c);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x9D}}));
    // BootReset returns nothing, so this flag is what shows that the echo was awaited and read.
    EXPECT_TRUE(c->ReplyReceived);
}
