/*
 * Sends command frames to the boot program and reads what comes back. The reply readers share one
 * pattern: PollWait tests the ring with peeks until the reply is complete or already known to be
 * bad, and only then are bytes taken out. What a failed reader leaves in the ring is dropped by
 * the flush in BootSendFrame, so a new exchange has to start there.
 */
#include "BootLink.h"

#include "BootFrames.h"
#include "BootTimings.h"

namespace {
std::string ErrorCodeLine(uint8_t code) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "エラーコード: ";
    s += hex[code >> 4];
    s += hex[code & 0x0F];
    return s;
}

uint64_t LongReplyLength(const TFlashWrRXCont& c) {
    const uint8_t size[4] = {c.RxPeek(1), c.RxPeek(2), c.RxPeek(3), c.RxPeek(4)};
    // The sum is made in 64 bits: a size of 0xFFFFFFFF gives 0x100000005 instead of wrapping to 5
    // and passing for a short reply. Five bytes must already be waiting.
    return uint64_t(BootBigEndian32(size)) + 6;
}
} // namespace

int BootSendFrame(TFlashWrRXCont& c, const std::vector<uint8_t>& frame, TraceMask mask) {
    // The flush must come before the send; done afterwards, it could throw away the first bytes of
    // the reply.
    c.RxFlush();
    return c.SendBytes(frame, true, mask);
}

int BootWaitBytes(TFlashWrRXCont& c, uint32_t timeout, int count) {
    const bool got = c.WaitForBytes(count, timeout);
    c.ReplyReceived = got;
    return got ? 1 : 0;
}

int BootReadAck(TFlashWrRXCont& c, uint8_t expected, uint32_t timeout) {
    // One time-out covers the error code that follows a wrong first byte.
    const bool complete = c.PollWait(timeout, [&c, expected] {
        const int n = c.RxAvailable();
        // With 0x06 expected, 06 ends the wait at once, while another first byte is held until its
        // error code is there too.
        return n >= 1 && (c.RxPeek(0) == expected || n >= 2);
    });
    if (!complete) {
        c.ReplyReceived = false;
        return 0;
    }
    if (c.RxReadByte() == expected) {
        c.ReplyReceived = true;
        return 1;
    }
    c.AddTrace(ErrorCodeLine(c.RxReadByte()), false);
    c.ReplyReceived = false;
    return 0;
}

int BootReadStatusByte(TFlashWrRXCont& c, uint32_t timeout, uint8_t& status) {
    const bool complete = c.PollWait(timeout, [&c] {
        const int n = c.RxAvailable();
        return n >= 1 && (c.RxPeek(0) != BootReply::LockBitError || n >= 2);
    });
    // On a time-out the caller still sees a lone first byte, such as 0xF1 without its error code;
    // with an empty ring status keeps its value.
    if (c.RxAvailable() >= 1) status = c.RxPeek(0);
    if (!complete) {
        c.ReplyReceived = false;
        return 0;
    }
    status = c.RxReadByte();
    if (status != BootReply::LockBitError) {
        c.ReplyReceived = true;
        return 1;
    }
    status = c.RxReadByte();
    c.AddTrace(ErrorCodeLine(status), false);
    c.ReplyReceived = false;
    return 0;
}

int BootReadReply(TFlashWrRXCont& c, uint8_t code, uint32_t timeout, int& length, std::span<uint8_t> buffer) {
    const bool complete = c.PollWait(timeout, [&c, code, &buffer] {
        const int n = c.RxAvailable();
        if (n < 2) return false;
        if (c.RxPeek(0) != code) return true; // a wrong reply fails without waiting for the rest
        const size_t total = size_t(c.RxPeek(1)) + 3;
        // A reply too big for the buffer ends the wait early, since it is refused below. A size
        // byte of 4 makes a total of 7.
        return total > buffer.size() || size_t(n) >= total;
    });
    if (!complete || c.RxPeek(0) != code) {
        c.ReplyReceived = false;
        return 0;
    }
    const size_t total = size_t(c.RxPeek(1)) + 3;
    if (total > buffer.size()) return 0;
    // length and buffer are filled before the SUM is checked, so after a wrong SUM they hold the
    // bad reply although the result is 0.
    length = int(total);
    for (size_t i = 0; i < total; ++i) buffer[i] = c.RxReadByte();
    return BootSum(buffer.data(), total - 1) == buffer[total - 1] ? 1 : 0;
}

int BootReadLongReply(TFlashWrRXCont& c, uint8_t code, uint32_t timeout, int& length) {
    const size_t capacity = c.ReplyBuffer.size();
    const bool complete = c.PollWait(timeout, [&c, code, capacity] {
        const int n = c.RxAvailable();
        // The total is known only once the code and the four size bytes are in.
        if (n < 5) return false;
        if (c.RxPeek(0) != code) return true;
        const uint64_t total = LongReplyLength(c);
        return total > capacity || uint64_t(n) >= total;
    });
    if (!complete) {
        c.ReplyReceived = false;
        return 0;
    }
    if (c.RxPeek(0) != code) return 0;
    const uint64_t total = LongReplyLength(c);
    if (total > capacity) return 0;
    length = int(total);
    for (size_t i = 0; i < total; ++i) c.ReplyBuffer[i] = c.RxReadByte();
    return BootSum(c.ReplyBuffer.data(), total - 1) == c.ReplyBuffer[total - 1] ? 1 : 0;
}

int BootSimpleCommand(TFlashWrRXCont& c, uint8_t command, uint8_t expected) {
    BootSendFrame(c, BootSingleFrame(command));
    return BootReadAck(c, expected, BootReplyTimeoutMs);
}

int BootInquiry(TFlashWrRXCont& c, uint8_t command, uint8_t code, std::span<uint8_t> buffer, int& length) {
    BootSendFrame(c, BootSingleFrame(command));
    return BootReadReply(c, code, BootReplyTimeoutMs, length, buffer);
}
