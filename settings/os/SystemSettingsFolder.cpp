/*
 * Builds the machine-wide settings folder: on Windows from the shell's ProgramData path converted
 * to UTF-8, elsewhere from a build-time macro, with an empty string meaning none.
 */
#include "SystemSettingsFolder.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {
std::string Narrow(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating NUL, so 0 is a failed conversion and 1 an empty string.
    if (n <= 1) return {};
    std::string s(size_t(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    return s;
}
} // namespace

std::string SystemSettingsFolder() {
    std::string folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, &known)))
        folder = Narrow(known);
    ::CoTaskMemFree(known);
    if (folder.empty()) return {};
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.back() != '\\') folder += '\\';
    return folder + "zk4update";
}
#else
std::string SystemSettingsFolder() {
#ifdef ZK4_SYSTEM_SETTINGS_DIR
    return ZK4_SYSTEM_SETTINGS_DIR;
#else
    return {};
#endif
}
#endif
