#include "DeploymentSource.h"

#include "IniFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
namespace fs = std::filesystem;

// A UTF-8 path whatever the system's narrow encoding is.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Joined(const std::string& folder, const std::string& name) {
    // With no folder the bare name is returned, which the system resolves against the current
    // directory.
    if (folder.empty()) return name;
    const char last = folder.back();
    if (last == '/' || last == '\\') return folder + name;
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

bool Exists(const std::string& path) {
    // The error_code overload does not throw for a path that cannot be queried; such a path counts
    // as absent.
    std::error_code ec;
    return fs::exists(PathOf(path), ec);
}

TDeploymentResult Failure(const std::string& text) {
    TDeploymentResult r;
    r.errors.push_back(text);
    return r;
}
} // namespace

std::string DeploymentFilePathFor(const std::string& explicitPath, const std::string& environment,
                                  const std::string& programDir, const std::string& systemDir) {
    if (!explicitPath.empty()) return explicitPath;
    if (!environment.empty()) return environment;
    const std::string beside = Joined(programDir, DeploymentFileName);
    // Installed, the programs live in /usr/bin and their settings in /etc on
    // Linux; on Windows in Program Files and %ProgramData%\zk4update.
    if (!systemDir.empty() && !Exists(beside)) {
        const std::string system = Joined(systemDir, DeploymentFileName);
        if (Exists(system)) return system;
    }
    // Returned even when nothing exists there, so the later read error names the place beside the
    // program.
    return beside;
}

TDeploymentResult ReadDeploymentText(std::string_view content, const std::string& name, bool caseSensitive) {
    TIniFile file(content, caseSensitive);
    if (!file.WellFormed()) return Failure(name + ": the settings file is not a valid INI file");
    std::map<std::string, std::string> values;
    // In this order: each lookup may parse a section, as QSettings does.
    for (const char* key : {GuardCodeKey, IdCodeAKey, IdCodeBKey})
        if (auto text = file.Text(std::string(DeploymentSection) + "/" + key)) values[key] = *text;
    return ValidateDeployment(values, name);
}

TDeploymentResult ReadDeploymentFile(const std::string& path, bool caseSensitive) {
    const fs::path p = PathOf(path);
    std::error_code ec;
    // Tested before opening, because on some systems a directory opens as a stream and fails only
    // when read.
    if (!fs::is_regular_file(p, ec)) return Failure(path + ": the settings file cannot be read");
    std::ifstream in(p, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) return Failure(path + ": the settings file cannot be read");
    return ReadDeploymentText(content, path, caseSensitive);
}
