// Running another program through the system's command interpreter, as the
// image tests run the independent file writers (srec_cat, objcopy).
//
// std::system hands the line to /bin/sh, or on Windows to cmd.exe. cmd.exe
// takes away the outer pair of quotes of a line that begins with one, which
// would leave a quoted program path with its closing quote alone: there the
// whole line gets one more pair.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace shell {

// One argument, taken by the interpreter as it is. The shell's single quotes
// leave every character alone; cmd.exe knows only double quotes, which no
// Windows path can contain.
inline std::string Quote(const std::string& text) {
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
#endif
}

// The line for a program and its arguments (already quoted where needed).
inline std::string CommandLine(const std::string& program, const std::string& args) {
    const std::string line = Quote(program) + (args.empty() ? "" : " " + args);
#if defined(_WIN32)
    return "\"" + line + "\"";
#else
    return line;
#endif
}

// Runs the program and returns its exit code, or -1 when it could not be
// started or did not end by itself.
inline int Run(const std::string& program, const std::string& args) {
    const int status = std::system(CommandLine(program, args).c_str());
#if defined(_WIN32)
    return status;
#else
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
#endif
}

// A tool the build found: empty when none was found (the build leaves an
// empty text or CMake's "...-NOTFOUND") or when it has gone since.
inline std::string InstalledTool(const std::string& configured) {
    if (configured.empty() || configured.ends_with("-NOTFOUND")) return {};
    std::error_code ec;
    const std::filesystem::path path(std::u8string(configured.begin(), configured.end()));
    return std::filesystem::is_regular_file(path, ec) ? configured : std::string();
}

} // namespace shell
