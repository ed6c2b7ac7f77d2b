// Bit rates on a POSIX terminal: the termios constant of a rate, and the
// rates that have none (14400, 56000, 128000, 256000 of the component's list).
#pragma once

#include <cstdint>

// The termios speed constant (B19200...) of a rate in bit/s; 0 when there is none.
unsigned StandardSpeed(uint32_t baud);

// Sets a rate that has no constant on an open terminal (Linux: termios2 with
// BOTHER, after the rest of the line is set). Returns 0 or the system's
// error (EINVAL where the system cannot).
int SetCustomSpeed(int fd, uint32_t baud);
