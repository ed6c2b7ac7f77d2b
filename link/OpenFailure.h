// Why a port would not open, in the user's words, for the message that
// follows "COMnがオープン出来ません!!". Every serial backend says it the same
// way: the POSIX ones from the system's errno, the Windows one from its own
// codes mapped to the errno values below.
#pragma once

#include <string>

// `systemError` is an errno value: ENOENT, ENODEV or ENXIO (no such device),
// EBUSY (another program has it), ENOTTY (not a serial device), EACCES (the
// user may not open it). `device` is what was opened, `deviceGroup` the group
// that may use the device (empty: not known). Empty when the tool's own
// message says all there is (any other code).
std::string ReasonForOpenFailure(int systemError, const std::string& device, const std::string& deviceGroup);
