/*
 * Collects heard bytes in one buffer and cuts frames from its front, the first byte deciding the
 * length. Feed appends and Next removes at most one item, so several frames heard together take
 * repeated Next calls until one reports Incomplete. The SUM is counted in the length but not
 * checked here.
 */
#include "SimBootDecoder.h"
#include "SimBootLayout.h"

#include <algorithm>
#include <initializer_list>

using namespace simboot;

namespace {
// A frame whose bytes stop arriving for this long is dropped, so a lost byte
// does not leave the boot program waiting for the rest forever.
constexpr uint64_t FrameGapUs = 200'000;

bool IsOneOf(uint8_t b, std::initializer_list<uint8_t> set) {
    return std::find(set.begin(), set.end(), b) != set.end();
}

bool IsSingleByteCommand(uint8_t b) {
    return IsOneOf(b, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x40, 0x42, 0x43,
                       0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4F, 0x61, 0x75, 0x7A, 0x9D, 0x9F});
}

// command, size, data, SUM
bool IsSizedCommand(uint8_t b) { return IsOneOf(b, {0x10, 0x11, 0x3F, 0x60, 0x58, 0x59, 0x52, 0xFF, 0x71, 0x77}); }
} // namespace

void SimBootDecoder::Feed(const std::vector<uint8_t>& heard, uint64_t nowUs) {
    // Tested before the new bytes join, so a stale partial frame goes while the bytes just heard
    // stay.
    if (!rx_.empty() && nowUs - lastRxUs_ > FrameGapUs) rx_.clear();
    lastRxUs_ = nowUs;
    rx_.insert(rx_.end(), heard.begin(), heard.end());
}

long SimBootDecoder::FrameLength(bool confirming) const {
    const uint8_t cmd = rx_[0];
    if (confirming && cmd == 0x06) return 1;
    if (IsSingleByteCommand(cmd)) return 1;
    // The 3 covers command, size byte and SUM: a size of 4 makes a 7-byte frame.
    if (IsSizedCommand(cmd)) return rx_.size() < 2 ? -1 : long(rx_[1]) + 3;
    if (cmd == 0x50) {
        if (rx_.size() < 5) return -1;
        // Command, address and SUM make 6 bytes; a programming unit adds 256, giving 262.
        return Be32(&rx_[1]) == EndAddress ? 6 : 6 + long(Unit);
    }
    return 0;
}

SimBootDecoder::Item SimBootDecoder::Next(bool confirming) {
    Item item;
    if (rx_.empty()) return item;
    const long n = FrameLength(confirming);
    if (n < 0 || rx_.size() < size_t(n)) return item;
    item.kind = n == 0 ? Item::Kind::Stray : Item::Kind::Frame;
    // A stray gives up one byte only, so the next call tries the byte after it as a command.
    const long taken = n == 0 ? 1 : n;
    item.bytes.assign(rx_.begin(), rx_.begin() + taken);
    rx_.erase(rx_.begin(), rx_.begin() + taken);
    return item;
}
