// What the Windows serial backend decides without calling Windows: which name
// it opens for a port, and what a Windows error code of a failed open tells
// the user. Plain functions, built on every platform, so that their tests run
// everywhere.
#pragma once

#include <cstdint>
#include <string>

// What CreateFileW opens for a port: "COM5", "com5" and "\\.\COM5" give
// "\\.\COM5" (the form every COM port needs from COM10 on, and the only one
// that cannot be taken for a file name). A COM name outside COM1..COM255
// (COM0, COM256, COM05) gives "": the tool's port numbers are one byte. Any other name (a port-map
// entry for a driver's own name, "\\.\CNCA0") is opened as it is.
std::string WindowsPortPath(const std::string& name);

// How messages name what was opened: "\\.\COM5" -> "COM5"; other names as
// they are.
std::string WindowsPortLabel(const std::string& path);

// Where an open failed: CreateFileW itself, or the first question to the
// port (GetCommState) on a handle that did open.
enum class TWin32OpenStep { Create, CommState };

// The reason code (an errno value for ReasonForOpenFailure) of a Windows
// error code (GetLastError) from an open; 0 when there is nothing more to say
// than the tool's own message.
//
//   Create:
//     ERROR_FILE_NOT_FOUND (2), ERROR_PATH_NOT_FOUND (3), ERROR_BAD_UNIT (20),
//     ERROR_NOT_READY (21), ERROR_DEV_NOT_EXIST (55), ERROR_INVALID_NAME
//     (123), ERROR_BAD_PATHNAME (161), ERROR_NO_SUCH_DEVICE (433),
//     ERROR_DEVICE_NOT_CONNECTED (1167), ERROR_DEVICE_REMOVED (1617)
//       -> ENOENT: no such port;
//     ERROR_ACCESS_DENIED (5), ERROR_SHARING_VIOLATION (32), ERROR_BUSY (170)
//       -> EBUSY: Windows gives a COM port to one handle at a time, and its
//          device grants every user access, so a refusal means another
//          program has it (never EACCES: the dialout advice is for Linux);
//   CommState (the handle opened, but does not answer as a serial port):
//     ERROR_INVALID_FUNCTION (1), ERROR_NOT_READY (21), ERROR_GEN_FAILURE
//     (31), ERROR_DEVICE_NOT_CONNECTED (1167), ERROR_DEVICE_REMOVED (1617)
//       -> ENODEV: no device behind the name (Wine opens a port whose
//          mapped device is gone, and refuses this first question with 1);
//     anything else (ERROR_INVALID_HANDLE (6) for a file or a character
//     device, ERROR_NOT_SUPPORTED (50), ERROR_INVALID_PARAMETER (87))
//       -> ENOTTY: not a serial device.
int OpenFailureOfWindowsError(uint32_t code, TWin32OpenStep step);

// A read, write or status call on an open port failed with `code`: true when
// that is the device gone (any failure but a time-out: ERROR_NOT_READY (21)
// under Wine, ERROR_ACCESS_DENIED (5), ERROR_BAD_COMMAND (22),
// ERROR_GEN_FAILURE (31), ERROR_OPERATION_ABORTED (995),
// ERROR_DEVICE_REMOVED (1617) from the usual USB adapters' drivers).
bool WindowsErrorMeansGone(uint32_t code);
