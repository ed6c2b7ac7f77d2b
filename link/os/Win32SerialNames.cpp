/*
 * Sorts port names and Windows error codes by plain comparison, with no system call. Both name
 * functions rest on ComNumber, which tells a usable COM number from an impossible one and from a
 * name of another kind; the two error functions serve a failed open and a port already in use.
 */
#include "Win32SerialNames.h"

#include <cctype>
#include <cerrno>

namespace {
// Windows error codes, by their names in the system's headers.
constexpr uint32_t kInvalidFunction = 1, kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kBadUnit = 20,
                   kNotReady = 21, kGenFailure = 31, kSharingViolation = 32, kDevNotExist = 55, kSemTimeout = 121,
                   kInvalidName = 123, kBadPathname = 161, kBusy = 170, kWaitTimeout = 258, kNoSuchDevice = 433,
                   kDeviceNotConnected = 1167, kTimeout = 1460, kDeviceRemoved = 1617;

// toupper is undefined for negative values, so bytes above 127 in a UTF-8 name go through unsigned
// char.
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "COM12" -> 12; 0 for a COM name the tool cannot have (COM0, COM05,
// COM256); -1 when the text is not COM + decimal digits.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || Upper(name.substr(0, 3)) != "COM") return -1;
    if (name.find_first_not_of("0123456789", 3) != std::string::npos) return -1;
    // The length limit also keeps stoi from throwing on a long run of digits; COM256 passes it and
    // is turned down by the range check.
    if (name[3] == '0' || name.size() > 6) return 0;
    const int n = std::stoi(name.substr(3));
    return n <= 255 ? n : 0;
}

const std::string kDevicePrefix = "\\\\.\\";
} // namespace

// "com5" and "\\.\com5" both become "\\.\COM5", while "COM256" gives an empty path that Open
// reports as no such port.
std::string WindowsPortPath(const std::string& name) {
    const bool prefixed = name.rfind(kDevicePrefix, 0) == 0;
    const int n = ComNumber(prefixed ? name.substr(kDevicePrefix.size()) : name);
    if (n < 0) return name;
    if (n == 0) return {};
    return kDevicePrefix + "COM" + std::to_string(n);
}

std::string WindowsPortLabel(const std::string& path) {
    if (path.rfind(kDevicePrefix, 0) == 0 && ComNumber(path.substr(kDevicePrefix.size())) > 0)
        return path.substr(kDevicePrefix.size());
    return path;
}

// The step changes the meaning: code 21 is ENOENT from Create but ENODEV from CommState.
int OpenFailureOfWindowsError(uint32_t code, TWin32OpenStep step) {
    if (step == TWin32OpenStep::Create) {
        switch (code) {
        case kFileNotFound:
        case kPathNotFound:
        case kBadUnit:
        case kNotReady:
        case kDevNotExist:
        case kInvalidName:
        case kBadPathname:
        case kNoSuchDevice:
        case kDeviceNotConnected:
        case kDeviceRemoved: return ENOENT;
        case kAccessDenied:
        case kSharingViolation:
        case kBusy: return EBUSY;
        default: return 0;
        }
    }
    switch (code) {
    case kInvalidFunction:
    case kNotReady:
    case kGenFailure:
    case kDeviceNotConnected:
    case kDeviceRemoved: return ENODEV;
    default: return ENOTTY;
    }
}

// Code 0 names no error, so it does not count as a loss: 5 gives true, 121 and 0 give false.
bool WindowsErrorMeansGone(uint32_t code) {
    return code != kSemTimeout && code != kTimeout && code != kWaitTimeout && code != 0;
}
