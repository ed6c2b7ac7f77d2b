/*
 * Builds the path of a unit's backup file from time, port and unit number, adding a counter while
 * the name is taken.
 */
#include "StationFiles.h"

#include <filesystem>

std::string StationBackupName(const std::string& dir, const std::string& port, int unit, const std::tm& local) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string safe;
    for (char ch : port) safe += (ch == '/' || ch == '\\' || ch == ':') ? '_' : ch;
    while (!safe.empty() && safe.front() == '_') safe.erase(0, 1);
    const std::string base = dir + "/" + stamp + "_" + safe + "_unit" + std::to_string(unit);
    std::string name = base + ".mot";
    std::error_code error;
    // symlink_status looks at the link itself, so even a dangling link counts as taken.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, error)); ++n)
        name = base + "-" + std::to_string(n) + ".mot";
    return name;
}
