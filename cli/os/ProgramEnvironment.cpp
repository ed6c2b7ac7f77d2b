/*
 * Tells the command line about its own process and its standard streams, mostly through a Windows
 * and a POSIX branch inside one function. On Windows, system text is turned into UTF-8 by Narrow
 * and UTF-8 into wide text by WideText. ConsoleOf decides there whether a stream is a console, and
 * the writing, size and terminal checks rest on its answer. Nothing is cached between calls.
 */
#include "ProgramEnvironment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <climits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef _WIN32
std::string Narrow(const wchar_t* wide, int length = -1) {
    // The first call only measures. With length -1 the terminating NUL is counted too, so L"abc"
    // gives n = 4 and the last byte is dropped below; an explicit length counts no NUL.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, s.data(), n, nullptr, nullptr);
    if (length < 0) s.pop_back(); // the terminating NUL
    return s;
}

// GetConsoleMode fails on a pipe or a file, which therefore gives null. The handle stays the
// stream's own: callers must not close it.
HANDLE ConsoleOf(std::FILE* stream) {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : nullptr;
}
#endif
} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    int n = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
        ::LocalFree(wide);
        return args;
    }
#endif
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void PrepareStandardStreams() {
#ifdef _WIN32
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

std::string EnvironmentValue(const char* name) {
#ifdef _WIN32
    const std::wstring wideName = WideText(name);
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    return value ? Narrow(value) : std::string();
#else
    const char* value = std::getenv(name);
    return value ? value : "";
#endif
}

std::string OwnProgramPath(const std::string& fallback) {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return fallback;
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n is a
        // whole path; otherwise the buffer doubles, 260 to 520, and the call repeats.
        if (n < buffer.size()) return Narrow(buffer.c_str(), int(n));
        buffer.resize(buffer.size() * 2);
    }
#else
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return fallback;
    // readlink writes no terminating NUL, so n gives the length.
    return std::string(buffer, size_t(n));
#endif
}

std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t sep = path.find_last_of("\\/");
#else
    const size_t sep = path.rfind('/');
#endif
    if (sep == std::string::npos) return ".";
    // A separator at 0 is the root and is kept: "/zk" gives "/", "/opt/zk" gives "/opt".
    return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

bool WriteText(std::FILE* stream, std::string_view utf8) {
#ifdef _WIN32
    if (HANDLE console = ConsoleOf(stream)) {
        // WriteConsoleW bypasses the stdio buffer, so earlier buffered text must go out first to
        // keep the order.
        std::fflush(stream);
        const std::wstring wide = WideText(utf8);
        size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            // One call may take only part of the text; zero written counts as failure, or the loop
            // would not end.
            if (!::WriteConsoleW(console, wide.data() + done, DWORD(wide.size() - done), &written, nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        return true;
    }
#endif
    // Flushing here brings a write error into this result instead of a later call's.
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size() && std::fflush(stream) == 0 &&
           !std::ferror(stream);
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    // A console that takes the terminal sequences (Windows 10 and later).
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    if (!console || !::GetConsoleMode(console, &mode)) return false;
    // The mode is changed only when the flag is missing, and it stays on afterwards.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

TerminalSize TerminalSizeOf(std::FILE* stream) {
    TerminalSize size;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = ConsoleOf(stream);
    if (console && ::GetConsoleScreenBufferInfo(console, &info)) {
        // The window's edges are inclusive: Left 0 and Right 119 make 120 columns.
        size.columns = info.srWindow.Right - info.srWindow.Left + 1;
        size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
#else
    winsize ws{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &ws) == 0) {
        size.columns = ws.ws_col;
        size.rows = ws.ws_row;
    }
#endif
    return size;
}

bool SameTerminal(std::FILE* a, std::FILE* b) {
#ifdef _WIN32
    return ConsoleOf(a) && ConsoleOf(b);
#else
    struct stat sa {}, sb {};
    if (::fstat(::fileno(a), &sa) != 0 || ::fstat(::fileno(b), &sb) != 0) return false;
    // st_rdev names the device itself, so two different paths to one terminal still match.
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
#endif
}

#ifdef _WIN32
std::wstring WideText(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}
#endif
