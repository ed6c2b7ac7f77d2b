// What the command line needs of the system it runs on, without Qt: its
// arguments and environment in UTF-8, its own path, and text for a console.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments in UTF-8 (the program's name first). Windows: read
// from the wide command line (GetCommandLineW, CommandLineToArgvW), so that
// Japanese file names arrive whatever the system's code page; POSIX: argv as
// it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and error carry the bytes as written: on Windows they are
// switched from text mode, which would turn every line end into CR LF, so a
// pipe or a file gets the same UTF-8 lines as on Linux. Once, early.
void PrepareStandardStreams();

// An environment variable in UTF-8; empty when unset.
std::string EnvironmentValue(const char* name);

// The running program's own file (/proc/self/exe; GetModuleFileNameW), and
// its folder; `fallback` (argv[0]) when the system does not say.
std::string OwnProgramPath(const std::string& fallback);
std::string FolderOf(const std::string& path);

// Writes UTF-8 text to `stream`. A Windows console gets it as wide text
// (WriteConsoleW), so that Japanese shows whatever the console's code page
// is; a pipe or a file, and every stream elsewhere, gets the UTF-8 bytes.
// False when the write failed.
bool WriteText(std::FILE* stream, std::string_view utf8);

// True when `stream` is a terminal that takes the line-redrawing sequences
// ("\r\033[K"): a console on Windows, where they are switched on.
bool IsTerminal(std::FILE* stream);

// The size of the terminal `stream` writes to, in character cells (a
// console's window on Windows); 0 for what is not known (not a terminal).
// Asked anew each time: a terminal can be resized at any moment.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};
TerminalSize TerminalSizeOf(std::FILE* stream);

// True when both streams write to the same terminal (the same device; on
// Windows, the process's one console).
bool SameTerminal(std::FILE* a, std::FILE* b);

#ifdef _WIN32
// UTF-8 as the wide text Windows' own calls take.
std::wstring WideText(std::string_view utf8);
#endif
