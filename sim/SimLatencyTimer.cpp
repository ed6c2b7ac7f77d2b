/*
 * Sorts device bytes into USB packets without a clock of its own; the caller must come back with
 * TakeDue once DueUs is reached.
 */
#include "SimLatencyTimer.h"

#include <utility>

std::vector<SimLatencyTimer::Packet> SimLatencyTimer::Receive(uint64_t firstUs, uint64_t byteUs, const uint8_t* data,
                                                              size_t count) {
    std::vector<Packet> out;
    if (count == 0) return out;
    if (latencyUs == 0) {
        out.push_back({firstUs + (count - 1) * byteUs, std::vector<uint8_t>(data, data + count)});
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = firstUs + i * byteUs;
        // The timer is checked before the byte joins: with a latency of 250 us, bytes at 1000,
        // 1100 and 1200 leave at 1250, and one at 1300 starts a packet due at 1550.
        if (!held_.empty() && at >= dueUs_) out.push_back({dueUs_, std::exchange(held_, {})});
        if (held_.empty()) dueUs_ = at + latencyUs;
        held_.push_back(data[i]);
        if (held_.size() == PacketBytes) out.push_back({at, std::exchange(held_, {})});
    }
    return out;
}

std::optional<uint64_t> SimLatencyTimer::DueUs() const {
    if (held_.empty()) return std::nullopt;
    return dueUs_;
}

std::vector<uint8_t> SimLatencyTimer::TakeDue(uint64_t nowUs) {
    if (held_.empty() || nowUs < dueUs_) return {};
    return std::exchange(held_, {});
}
