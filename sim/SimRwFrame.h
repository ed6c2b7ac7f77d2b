// Frames as the simulated reader/writer and its interface board hear and
// answer them. Deliberately separate from the tool's own frame code, so that
// each side checks the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using SimRwBytes = std::vector<uint8_t>;

inline constexpr uint8_t SimRwStx = 0x02;
inline constexpr uint8_t SimRwEtx = 0x03;
inline constexpr uint8_t SimRwCr = 0x0D;
inline constexpr uint8_t SimRwOk = '0';
inline constexpr uint8_t SimRwRefused = '1';

// A command frame: STX, address, command, N, data, ETX, sum, CR.
struct SimRwFrame {
    uint8_t address = 0;
    uint8_t command = 0;
    SimRwBytes data;
};

// Low byte of the plain sum of `n` bytes.
uint8_t SimRwSum(const uint8_t* p, size_t n);

// STX, address 0, status, length of the payload, payload, ETX, sum, CR.
SimRwBytes SimRwReply(uint8_t status, const SimRwBytes& payload);
// STX, address 0, status, ETX, sum, CR: the short answer to program mode.
SimRwBytes SimRwBareReply(uint8_t status);
// Puts another status into a reply made by the two above and mends its sum.
void SimRwSetStatus(SimRwBytes& reply, uint8_t status);
// Mends the sum of a reply whose bytes were changed.
void SimRwMendSum(SimRwBytes& reply);
// A text as the devices report it: its first nine bytes, padded with blanks.
SimRwBytes SimRwPadded9(const std::string& text);

// Collects heard bytes into frames. Bytes that cannot belong to a valid frame
// are dropped one at a time until a frame lines up again; a frame left
// incomplete for longer than the inter-byte time-out is given up.
class SimRwParser {
  public:
    void Feed(const uint8_t* p, size_t n, uint64_t nowUs, const std::function<void(const SimRwFrame&)>& onFrame);
    void Reset() {
        buf_.clear();
        ++resets_;
    }

    uint64_t interByteTimeoutUs = 100'000;
    uint64_t droppedBytes = 0;

  private:
    SimRwBytes buf_;
    uint64_t lastUs_ = 0;
    uint64_t resets_ = 0;
};

// What a device makes of one command. Refusing or staying silent skips
// `action` and `afterReply`.
struct SimRwAnswer {
    SimRwBytes reply;                 // empty: nothing is sent
    std::function<void()> action;     // state changes of an accepted command
    std::function<void()> afterReply; // runs once the reply has left (a restart)
    uint64_t processUs = 0;           // extra time the device takes (on top of the usual)
};
