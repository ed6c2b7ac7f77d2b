// The serial backend of the system the program runs on: termios on POSIX,
// the Win32 calls on Windows. Both take (ISerialInputHost*, resolve) and
// attach themselves to the clock while open.
#pragma once

#ifdef _WIN32
#include "Win32SerialBackend.h"
using OsSerialBackend = Win32SerialBackend;
#else
#include "PosixSerialBackend.h"
using OsSerialBackend = PosixSerialBackend;
#endif
