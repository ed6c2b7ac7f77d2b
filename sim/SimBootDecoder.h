// The boot program's command decoder: it gathers the bytes it hears into
// frames by their first byte (a command alone, a command with its size, data
// and SUM, or a 256-byte programming unit), gives up a frame whose bytes stop
// coming, and tells apart a byte that starts no command at all.
#pragma once

#include <cstdint>
#include <vector>

class SimBootDecoder {
  public:
    struct Item {
        enum class Kind {
            Incomplete, // nothing whole yet
            Stray,      // a byte that starts no command of this boot program (in `bytes`)
            Frame,      // a whole frame
        };
        Kind kind = Kind::Incomplete;
        std::vector<uint8_t> bytes;
    };

    // Bytes as heard at `nowUs`.
    void Feed(const std::vector<uint8_t>& heard, uint64_t nowUs);
    // The next frame or stray byte. While the boot program waits for the new
    // bit rate's confirmation (`confirming`), a lone 0x06 is a frame.
    Item Next(bool confirming);
    void Clear() { rx_.clear(); }

  private:
    // Length of the frame at the start of rx_: 0 = not a command, -1 = incomplete.
    long FrameLength(bool confirming) const;

    std::vector<uint8_t> rx_;
    uint64_t lastRxUs_ = 0;
};
