/*
 * Asks the device for its erase block table and turns the answer into address ranges. The inquiry
 * only peeks at the receive ring until a whole table reply, or the two bytes of an error reply, is
 * waiting. Then it takes the bytes out and hands them to a parser that does no I/O. An empty list
 * is the parser's one sign of a bad reply, so the caller's vector is empty after every failure.
 */
#include "BootEraseBlocks.h"

#include "BootFrames.h"
#include "BootLink.h"
#include "BootTimings.h"

namespace {
constexpr uint8_t EraseBlockInquiry = 0x26;
constexpr uint8_t EraseBlocksReply = 0x36;

// Bytes before the data: the code and the size field.
size_t HeadLength(uint8_t firstSizeByte) { return firstSizeByte <= 7 ? 3 : 2; }
size_t DataLength(const uint8_t* reply) {
    // 01 09 gives 265 data bytes, the count and 33 blocks; D9 alone gives 217, the count and 27
    // blocks.
    return reply[1] <= 7 ? size_t(reply[1]) << 8 | reply[2] : size_t(reply[1]);
}
} // namespace

std::vector<TBootRange> BootEraseBlocksOf(const uint8_t* reply, size_t length) {
    if (!reply || length < 4 || reply[0] != EraseBlocksReply) return {};
    const size_t head = HeadLength(reply[1]);
    const size_t data = DataLength(reply);
    if (head + data + 1 != length || data < 1) return {};
    if (BootSum(reply, length - 1) != reply[length - 1]) return {};
    const uint8_t* p = reply + head;
    const size_t count = p[0];
    // This match keeps the reads of the loop inside the reply, since the count comes from the
    // device.
    if (count == 0 || 1 + 8 * count != data) return {};
    std::vector<TBootRange> blocks;
    for (size_t k = 0; k < count; ++k) {
        const TBootRange b{BootBigEndian32(p + 1 + 8 * k), BootBigEndian32(p + 5 + 8 * k)};
        if (b.last < b.first) return {};
        blocks.push_back(b);
    }
    return blocks;
}

int BootEraseBlockInquiry(TFlashWrRXCont& c, std::vector<TBootRange>& blocks) {
    blocks.clear();
    BootSendFrame(c, BootSingleFrame(EraseBlockInquiry));
    // code, size (1 or 2 bytes), up to 1 + 8 * 255 data bytes, SUM
    const auto total = [&c]() -> size_t {
        if (c.RxAvailable() < 2) return 0;
        if (HeadLength(c.RxPeek(1)) == 3 && c.RxAvailable() < 3) return 0;
        // The filler 0 is harmless: it stands in only for a one-byte size, where DataLength does
        // not read the third byte.
        const uint8_t head[3] = {c.RxPeek(0), c.RxPeek(1), uint8_t(c.RxAvailable() >= 3 ? c.RxPeek(2) : 0)};
        return HeadLength(head[1]) + DataLength(head) + 1;
    };
    const bool complete = c.PollWait(BootReplyTimeoutMs, [&] {
        // Waits for the second byte too, so that the error code can be read below.
        if (c.RxAvailable() >= 1 && c.RxPeek(0) != EraseBlocksReply) return c.RxAvailable() >= 2;
        const size_t n = total();
        return n != 0 && size_t(c.RxAvailable()) >= n;
    });
    if (!complete) {
        c.ReplyReceived = false;
        return 0;
    }
    if (c.RxPeek(0) != EraseBlocksReply) {
        // An error reply: its code, as every reader logs it.
        c.RxReadByte();
        c.AddTrace("エラーコード: " + BootHex(c.RxReadByte(), 2), false);
        c.ReplyReceived = false;
        return 0;
    }
    // The size must be taken before the first read, because total() peeks from the start of the
    // reply.
    std::vector<uint8_t> reply(total());
    for (uint8_t& b : reply) b = c.RxReadByte();
    blocks = BootEraseBlocksOf(reply.data(), reply.size());
    c.ReplyReceived = !blocks.empty();
    return blocks.empty() ? 0 : 1;
}
