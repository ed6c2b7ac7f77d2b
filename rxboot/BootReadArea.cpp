/*
 * Reads flash in two layers: BootReadUserBytes does one checked exchange, and TBootAreaReader
 * strings such exchanges together, keeping its read size from one call to the next.
 */
#include "BootReadArea.h"

#include "BootCommands.h"
#include "BootFrames.h"

#include <algorithm>

int BootReadUserBytes(TFlashWrRXCont& c, uint32_t address, uint8_t* out, uint32_t size) {
    // The 6 extra bytes are the code, four size bytes and SUM, so 1280 bytes of buffer allow 1274
    // of data.
    if (size == 0 || size + 6 > uint32_t(TFlashWrRXCont::ReplyBufferSize)) return 0;
    int length = 0;
    if (!BootReadMemory(c, BootUserAreaReadArea, address, 0, length, size)) return 0;
    // A reply with a right SUM can still carry another amount than asked for.
    if (length != int(size) + 6 || BootBigEndian32(&c.ReplyBuffer[1]) != size) return 0;
    std::copy_n(c.ReplyBuffer.begin() + 5, size, out);
    return 1;
}

bool TBootAreaReader::Read(uint32_t address, uint8_t* out, size_t count, uint32_t& failedAt) {
    size_t done = 0;
    while (done < count) {
        const uint32_t n = uint32_t(std::min<size_t>(count - done, size_));
        const uint32_t at = address + uint32_t(done);
        if (BootReadUserBytes(c_, at, out + done, n)) {
            settled_ = true;
            done += n;
            continue;
        }
        // Nothing has advanced yet, so the retry starts at the same address, now with 256 bytes.
        // Once settled_ is set, this branch is closed for later calls too.
        if (!settled_ && n > BootSmallReadSize) {
            settled_ = true;
            size_ = BootSmallReadSize;
            c_.AddTrace("メモリリード: " + std::to_string(n) + " バイトの読み出しに応答がないため " +
                            std::to_string(BootSmallReadSize) + " バイトずつ読み出します",
                        false);
            continue;
        }
        failedAt = at;
        return false;
    }
    return true;
}
