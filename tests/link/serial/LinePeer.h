// The device end of a serial line in the serial backend tests: the master
// side of a pseudo-terminal, in this process on POSIX, in a helper process
// (zk4ptypeer) under Wine, where the pseudo-terminal is mapped as a COM port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The line as the device side sees it (tcgetattr on the master).
struct PeerLine {
    uint32_t baud = 0; // 0: not read
    int dataBits = 0;
    bool twoStopBits = false;
    bool parity = false;
    bool oddParity = false;
    bool rtsCts = false;
    bool xonXoff = false;
    bool raw = false; // no echo, no line editing, no character mapping
};

class LinePeer {
  public:
    virtual ~LinePeer() = default;
    // The port the tool opens for this line, and how its name resolves.
    virtual int PortNumber() const = 0;
    virtual std::function<std::string(const std::string&)> Resolver() const = 0;

    virtual bool Write(const std::vector<uint8_t>& bytes) = 0;
    // Writes after `ms`, while the caller is waiting.
    virtual bool WriteAfter(uint32_t ms, const std::vector<uint8_t>& bytes) = 0;
    // What the tool wrote: up to `count` bytes within `ms`.
    virtual std::vector<uint8_t> Read(size_t count, uint32_t ms) = 0;
    virtual PeerLine Line() = 0;
    // The device goes away: the master closes, its name goes.
    virtual void Vanish() = 0;
    // Under Wine: the port's name now leads to `target` (a file, nothing);
    // false where that cannot be done.
    virtual bool PointPortAt(const std::string& target) = 0;
};

// This platform's peer; null and `error` when it cannot be made.
std::unique_ptr<LinePeer> MakeLinePeer(std::string& error);
