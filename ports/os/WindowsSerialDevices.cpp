// COM ports from the system: the COM-port interface class through SetupAPI
// (the enumeration the open-port dialog has always used), then the further
// names of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM. Texts go through the
// wide-character calls and come out as UTF-8.
#include "OsPortSource.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {
// {86E0D1E0-8089-11D0-9CE4-08003E301F73}
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no terminating zero is counted or written; a failed measurement gives an empty string.
std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// A registry or property text (REG_SZ), without its terminating zeros.
std::wstring TextOf(const std::vector<BYTE>& data, DWORD size) {
    // The size is in bytes while the string counts wide characters: "COM3" stored with its zero is
    // 10 bytes, so 5 characters, of which 4 remain after trimming.
    std::wstring w(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    return w;
}

// The cast matters because toupper is undefined for negative values, which a plain char above 0x7F
// can be.
std::string Upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "COM" and decimal digits, any number (the directory drops those beyond 255).
bool IsComName(const std::string& name) {
    // At least four characters guarantee a digit after the prefix: "com12" passes, "COM" and
    // "COM1a" do not.
    if (name.size() < 4) return false;
    return Upper(name.substr(0, 3)) == "COM" && name.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::wstring PortNameOfDevice(HDEVINFO set, SP_DEVINFO_DATA& info) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // This call reports failure with INVALID_HANDLE_VALUE, not with a null key.
    if (key == INVALID_HANDLE_VALUE) return {};
    std::vector<BYTE> data(512);
    DWORD size = DWORD(data.size()), type = 0;
    std::wstring name;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, data.data(), &size) == ERROR_SUCCESS && type == REG_SZ)
        name = TextOf(data, size);
    RegCloseKey(key);
    return name;
}

// A device property as text, however long (the buffer grows to fit).
std::wstring PropertyOf(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    std::vector<BYTE> data(256);
    // Each pass tries the current buffer and enlarges it only when the call says it was too small.
    // Any other error, a property that is not plain text, or a fourth failure gives an empty
    // string, so a missing description does not drop the port.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, needed = 0;
        if (SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type, data.data(), DWORD(data.size()), &needed))
            return type == REG_SZ ? TextOf(data, needed ? needed : DWORD(data.size())) : std::wstring();
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        data.assign(size_t(needed) * 2, 0);
    }
    return {};
}

void AddInterfaceClassPorts(std::vector<TSerialDevice>& out) {
    HDEVINFO set = SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA info{};
    // SetupAPI checks this size to recognise the structure, and the enumeration fails if it is not
    // set beforehand.
    info.cbSize = sizeof info;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        const std::string name = Utf8(PortNameOfDevice(set, info));
        // A device whose port name cannot be read cannot be opened either.
        if (!IsComName(name)) continue;
        TSerialDevice d;
        d.name = name;
        d.path = "\\\\.\\" + name;
        d.description = Utf8(PropertyOf(set, info, SPDRP_DEVICEDESC));
        d.manufacturer = Utf8(PropertyOf(set, info, SPDRP_MFG));
        out.push_back(d);
    }
    SetupDiDestroyDeviceInfoList(set);
}

void AddDeviceMapPorts(std::vector<TSerialDevice>& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    // Registry value names can have up to 16383 characters, so this holds the longest one with its
    // zero.
    std::vector<wchar_t> valueName(16384);
    std::vector<BYTE> data(1024);
    for (DWORD i = 0;; ++i) {
        // The call overwrites both lengths with what it used, so they must be reset to the full
        // buffer sizes for each value.
        DWORD nameLength = DWORD(valueName.size()), size = DWORD(data.size()), type = 0;
        const LONG r = RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::string name = Utf8(TextOf(data, size));
        if (!IsComName(name)) continue;
        // Compared without regard to case against everything gathered so far, so a port already
        // found through the interface class keeps its entry with description and manufacturer.
        const bool listed =
            std::any_of(out.begin(), out.end(), [&](const TSerialDevice& d) { return Upper(d.name) == Upper(name); });
        if (listed) continue;
        TSerialDevice d;
        d.name = name;
        d.path = "\\\\.\\" + name;
        out.push_back(d);
    }
    RegCloseKey(key);
}
} // namespace

// The order matters: the second step skips names that the first has already added, and its own
// entries carry only name and path.
std::vector<TSerialDevice> ListSerialDevices() {
    std::vector<TSerialDevice> out;
    AddInterfaceClassPorts(out);
    AddDeviceMapPorts(out);
    return out;
}
