// The device end of a serial line, as the simulated devices see it. The same
// devices run in-process under the virtual clock (SimWire) and on a
// pseudo-terminal in real time (zk4sim).
#pragma once

#include "ComPort.h" // TLineSettings

#include <cstddef>
#include <cstdint>
#include <functional>

class DeviceLine {
  public:
    virtual ~DeviceLine() = default;
    virtual uint64_t NowUs() = 0;
    // Runs `fn` after `delayUs` of line time.
    virtual void After(uint64_t delayUs, std::function<void()> fn) = 0;
    // Transmits at the device's own rate; a host listening at another rate
    // hears garbage.
    virtual void Send(const uint8_t* data, size_t count) = 0;
    virtual uint32_t DeviceBaud() const = 0;
    virtual void SetDeviceBaud(uint32_t baud) = 0;
    // What the host side has set on its port, and whether it has it open.
    virtual TLineSettings HostLine() const = 0;
    virtual bool HostOpen() const = 0;
    // The device disappears from the line (a pulled adapter, a dead cable):
    // the host's port reports it gone and nothing passes any more. A line
    // that cannot lose its device ignores it.
    virtual void Vanish() {}
};

// A device at the end of a line.
class SimDevice {
  public:
    virtual ~SimDevice() = default;
    // Bytes the host sent, as they left the host (at hostBaud). A device that
    // listens at another rate must hear them garbled: see HeardAs().
    virtual void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) = 0;
    virtual void OnHostOpen() {}
    virtual void OnHostClose() {}
};

// What a receiver at `rxBaud` makes of bytes sent at `txBaud`. Equal rates
// pass the bytes unchanged; at another rate the start bit lands in the wrong
// place and every byte comes out as framing garbage in 0xF0..0xFF, never a
// control byte that either protocol could take for a reply.
inline uint8_t GarbledByte(uint8_t b) { return uint8_t(0xF0 | ((b * 7u + 3u) & 0x0Fu)); }
inline void HeardAs(const uint8_t* in, size_t count, uint32_t txBaud, uint32_t rxBaud, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = txBaud == rxBaud ? in[i] : GarbledByte(in[i]);
}

// Bits on the wire per byte: start, 8 data, parity when set, stop.
inline uint64_t ByteTimeUs(uint32_t baud, bool parity) {
    const uint64_t bits = parity ? 11 : 10;
    return (bits * 1'000'000ull + baud - 1) / (baud ? baud : 1);
}
