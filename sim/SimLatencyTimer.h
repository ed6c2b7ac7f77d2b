// The latency timer of a USB serial adapter, on the way from the device to
// the host. The adapter's UART gathers what the device sends, and the adapter
// passes it on in USB packets: at once when a packet is full, otherwise when
// its latency timer runs out. So a short reply reaches the host a whole
// latency after it arrived, and bytes that arrive within one window travel
// together. (Common adapters wait up to 16 ms; many let the driver set 1 ms.)
//
// The timer starts with the first byte a packet holds, so every reply
// shorter than a packet waits the full latency: the worst case, which is what
// a line must plan for. Left out: a real chip's timer runs on its own from
// the last packet it sent, so a lone reply there waits anywhere from nothing
// to the full latency; the USB frame (1 ms) the host polls in; a flush on an
// event character; and the way from host to device, which a write takes at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class SimLatencyTimer {
  public:
    // Data bytes in one USB packet of a full-speed adapter (64 bytes, two of
    // them the adapter's status).
    static constexpr size_t PacketBytes = 62;

    // 0: every byte passes as it arrives.
    uint64_t latencyUs = 0;

    struct Packet {
        uint64_t atUs; // when it leaves for the host
        std::vector<uint8_t> bytes;
    };
    // Bytes through the adapter's UART, the first complete at `firstUs` and
    // each next one `byteUs` later. Returns the packets they close (a full
    // one, or a held one whose timer ran out before the next byte came), in
    // order; what is left waits for its timer (DueUs).
    std::vector<Packet> Receive(uint64_t firstUs, uint64_t byteUs, const uint8_t* data, size_t count);
    // When the bytes still held leave, if any are held.
    std::optional<uint64_t> DueUs() const;
    // The bytes held, once `nowUs` has reached DueUs() (nothing before).
    std::vector<uint8_t> TakeDue(uint64_t nowUs);
    // The port closed or the device went: what the adapter held is lost.
    void Clear() { held_.clear(); }

  private:
    std::vector<uint8_t> held_;
    uint64_t dueUs_ = 0;
};
