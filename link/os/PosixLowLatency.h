// Low latency on a Linux serial port: the driver's ASYNC_LOW_LATENCY flag,
// asked through TIOCGSERIAL / TIOCSSERIAL right after the port opens. An
// FTDI adapter's driver then sets the adapter's latency timer to 1 ms, so a
// reply no longer waits up to 16 ms in the adapter before it is handed on;
// at about 820 request/reply turns an update that is seconds.
//
// - A pseudo-terminal is left alone: it has no serial settings to ask for.
// - A driver that refuses (EINVAL, ENOTTY, EPERM, ...) or does not keep the
//   flag is no failure: the port works as it did, only slower.
// - What was done is said in one line for the debug display.
// - The flag the tool set is cleared again when the port closes; one that was
//   set already (by setserial, a udev rule) stays as it was.
//
// The driver calls go through an injected function, so that what the
// request does with each answer a driver can give is testable without one.
#pragma once

#include <functional>
#include <string>

// ioctl(fd, request, arg): 0, or the system's error code.
using SerialIoctl = std::function<int(int fd, unsigned long request, void* arg)>;

// The system's ioctl.
SerialIoctl SystemSerialIoctl();

// Whether `fd` is a pseudo-terminal (either side, Unix98 or the old BSD
// kind), by its device number.
bool IsPseudoTerminal(int fd);

struct TLowLatency {
    enum Kind { leftAlone, unsupported, set, alreadySet, notKept, refused };
    Kind kind = unsupported;
    int error = 0;        // refused: the driver's answer
    bool setByUs = false; // this open set the flag: clear it at close
};

// Asks the driver of the open port `fd` for low latency.
TLowLatency AskLowLatency(int fd, const SerialIoctl& ioctl);
// Clears the flag that AskLowLatency set (setByUs); the answer is ignored,
// the device may be gone.
void GiveBackLowLatency(int fd, const TLowLatency& asked, const SerialIoctl& ioctl);

// The debug line: "Low latency (ASYNC_LOW_LATENCY) on /dev/ttyUSB0: set".
// Empty for `unsupported` (a system without the flag).
std::string LowLatencyLine(const std::string& device, const TLowLatency& result);
