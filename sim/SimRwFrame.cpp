/*
 * Builds replies and cuts the heard byte stream into command frames. Both directions use the same
 * sum, taken from STX up to and including ETX. The parser keeps an unfinished tail between calls,
 * so a frame may arrive in pieces, and it hands over frames in the order heard.
 */
#include "SimRwFrame.h"

#include <algorithm>

uint8_t SimRwSum(const uint8_t* p, size_t n) {
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) s += p[i];
    return uint8_t(s & 0xFF);
}

SimRwBytes SimRwReply(uint8_t status, const SimRwBytes& payload) {
    SimRwBytes r;
    r.reserve(payload.size() + 7);
    for (uint8_t b : {SimRwStx, uint8_t(0x00), status, uint8_t(payload.size())}) r.push_back(b);
    for (uint8_t b : payload) r.push_back(b);
    r.push_back(SimRwEtx);
    r.push_back(SimRwSum(r.data(), r.size()));
    r.push_back(SimRwCr);
    return r;
}

SimRwBytes SimRwBareReply(uint8_t status) {
    SimRwBytes r{SimRwStx, 0x00, status, SimRwEtx};
    // Status '1' gives 02 00 31 03, so the sum is 0x36.
    r.push_back(SimRwSum(r.data(), r.size()));
    r.push_back(SimRwCr);
    return r;
}

void SimRwMendSum(SimRwBytes& reply) {
    if (reply.size() < 3) return;
    reply[reply.size() - 2] = SimRwSum(reply.data(), reply.size() - 2);
}

void SimRwSetStatus(SimRwBytes& reply, uint8_t status) {
    if (reply.size() < 6) return;
    reply[2] = status;
    SimRwMendSum(reply);
}

void SimRwParser::Feed(const uint8_t* p, size_t n, uint64_t nowUs,
                       const std::function<void(const SimRwFrame&)>& onFrame) {
    // The gap is measured between calls, since the bytes of one call share one time.
    if (!buf_.empty() && nowUs - lastUs_ > interByteTimeoutUs) {
        droppedBytes += buf_.size();
        buf_.clear();
    }
    lastUs_ = nowUs;
    buf_.insert(buf_.end(), p, p + n);

    size_t pos = 0;
    auto drop = [&] {
        ++pos;
        ++droppedBytes;
    };
    while (pos < buf_.size()) {
        const size_t left = buf_.size() - pos;
        const uint8_t* f = buf_.data() + pos;
        if (f[0] != SimRwStx || (left >= 2 && f[1] != 0x00)) {
            drop();
            continue;
        }
        if (left < 4) break;
        // Four bytes precede the data and three follow it: one data byte makes a total of 8, with
        // ETX at index 5.
        const size_t total = size_t(f[3]) + 7;
        if (left < total) break;
        const size_t etx = total - 3;
        if (f[etx] != SimRwEtx || f[etx + 1] != SimRwSum(f, etx + 1) || f[etx + 2] != SimRwCr) {
            // Only one byte goes, because a real STX may lie inside the false frame.
            drop();
            continue;
        }
        SimRwFrame frame{f[1], f[2], SimRwBytes(f + 4, f + etx)};
        pos += total;
        // The callback may call Reset, which empties the buffer and leaves pos past its end; the
        // counter reveals this before pos is used again.
        const uint64_t resets = resets_;
        onFrame(frame);
        if (resets != resets_) return; // the device restarted: the rest was not heard
    }
    buf_.erase(buf_.begin(), buf_.begin() + long(pos));
}

SimRwBytes SimRwPadded9(const std::string& text) {
    // "M515V7" gains three blanks; a longer text is cut at nine.
    SimRwBytes b(text.begin(), text.begin() + long(std::min<size_t>(text.size(), 9)));
    b.resize(9, ' ');
    return b;
}
