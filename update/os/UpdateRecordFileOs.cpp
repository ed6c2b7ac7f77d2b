/*
 * Finds where the update record lives and appends rows to it under an exclusive lock.
 * AppendRecordRow makes the path absolute, creates the folder and calls AppendLocked, which reads
 * both ends of the file, lets UpdateRecordAppendText build the bytes to add, then writes and
 * flushes them. Once the file is open, the first failure sets the error and skips the remaining
 * steps, but the file is still closed. The lock has to cover everything from reading the size to
 * the flush, or another program's row could come in between.
 */
#include "UpdateRecordFileOs.h"

#include "UpdateRecord.h"
#include "UpdateLogFileOs.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
namespace fs = std::filesystem;

// Enough of the file's end to hold a torn row.
constexpr long long TailBytes = 4096;
constexpr const char* RecordFolder = "zk4update";
constexpr const char* RecordFileName = "zk4update-record.csv";

// Going through char8_t makes fs::path read the bytes as UTF-8; on Windows a plain std::string
// would be read in the system's code page.
fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Seconds since 1970 of a broken-down time read as UTC.
long long EpochOfFields(const std::tm& t) {
    long long y = t.tm_year + 1900;
    const long long m = t.tm_mon + 1;
    // Years are counted from March, which puts a leap day at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Days since 1 March: 0 for 1 March itself, 306 for 1 January.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days; 719468 moves day 0 to 1 January 1970. That date gives year 1969,
    // era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
    const long long days = era * 146097 + doe - 719468;
    return days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

#ifdef _WIN32
// With -1 as the length, n counts the closing zero, so 1 means empty text and 0 a failure; both
// return an empty string.
std::string Narrow(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(size_t(n - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Call it right after the failing call, before another system call can change the error code.
std::string LastError(const char* what) {
    return std::string(what) + ": " + std::system_category().message(int(::GetLastError()));
}

bool AppendLocked(const fs::path& path, const TUpdateRecord& record, std::string& error) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = LastError("cannot open");
        return false;
    }
    // All zero, so the lock starts at offset 0; with both length halves at MAXDWORD it also covers
    // bytes still to be appended. LockFileEx waits here until other holders let go.
    OVERLAPPED whole{};
    bool ok = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    if (!ok) error = LastError("cannot lock");
    std::string out;
    if (ok) {
        LARGE_INTEGER size{};
        ok = ::GetFileSizeEx(h, &size) != 0;
        if (!ok) error = LastError("cannot read the size");
        // The file's first and last bytes: its header, and a row an earlier crash may have torn.
        std::string head, tail;
        // Reads at an explicit offset, split into its low and high 32 bits. n == 0 skips the read,
        // so an empty file counts as read and gives empty text.
        const auto readAt = [&](long long from, long long n, std::string& into) {
            into.assign(size_t(n), '\0');
            OVERLAPPED at{};
            at.Offset = DWORD(from & 0xFFFFFFFF);
            at.OffsetHigh = DWORD(from >> 32);
            DWORD got = 0;
            const bool read = n == 0 || ::ReadFile(h, into.data(), DWORD(n), &got, &at) != 0;
            into.resize(read ? got : 0);
            return read;
        };
        if (ok) {
            const long long n = size.QuadPart < TailBytes ? size.QuadPart : TailBytes;
            // In a file of 10000 bytes the tail starts at 5904; in one of up to 4096 bytes, head
            // and tail are the same bytes.
            ok = readAt(0, n, head) && readAt(size.QuadPart - n, n, tail);
            if (!ok) error = LastError("cannot read");
        }
        if (ok) out = UpdateRecordAppendText(head, tail, record);
    }
    if (ok) {
        DWORD written = 0;
        ok = ::WriteFile(h, out.data(), DWORD(out.size()), &written, nullptr) != 0 && written == out.size();
        if (!ok) error = LastError("cannot write");
    }
    if (ok && !::FlushFileBuffers(h)) {
        ok = false;
        error = LastError("cannot flush");
    }
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(h);
    return ok;
}
#else
std::string LastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Repeats after short writes and EINTR. On a failure midway, the bytes already written stay in the
// file.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool AppendLocked(const fs::path& path, const TUpdateRecord& record, std::string& error) {
    // O_APPEND puts each write at the current end, wherever the reads were. O_CLOEXEC keeps the
    // descriptor, and with it the lock, out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = LastError("cannot open");
        return false;
    }
    // The lock ends with the descriptor, also when the program dies holding it.
    int locked;
    do {
        // Waits until no other program holds the lock; a signal can interrupt the wait, which then
        // starts again.
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    bool ok = locked == 0;
    if (!ok) error = LastError("cannot lock");
    std::string out;
    struct stat st {};
    if (ok && ::fstat(fd, &st) != 0) {
        ok = false;
        error = LastError("cannot read the size");
    }
    if (ok) {
        // The file's first and last bytes: its header, and a row an earlier crash may have torn.
        const long long n = st.st_size < TailBytes ? st.st_size : TailBytes;
        std::string head(size_t(n), '\0'), tail(size_t(n), '\0');
        // pread leaves the file position alone. A new file has n == 0, so both texts stay empty
        // and nothing is read.
        const ssize_t gotHead = n ? ::pread(fd, head.data(), size_t(n), 0) : 0;
        const ssize_t gotTail = n ? ::pread(fd, tail.data(), size_t(n), off_t(st.st_size - n)) : 0;
        if (gotHead < 0 || gotTail < 0) {
            ok = false;
            error = LastError("cannot read");
        } else {
            // Cut to what was really read, so no filler zeros reach UpdateRecordAppendText.
            head.resize(size_t(gotHead));
            tail.resize(size_t(gotTail));
            out = UpdateRecordAppendText(head, tail, record);
        }
    }
    if (ok) {
        ok = WriteAll(fd, out);
        if (!ok) error = LastError("cannot write");
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = LastError("cannot flush");
    }
    ::close(fd);
    return ok;
}
#endif
} // namespace

#ifndef _WIN32
std::string PosixDataFolder(const std::string& xdgDataHome, const std::string& home, const std::string& current) {
    std::string base = xdgDataHome;
    // An empty variable counts as unset. base is never empty after this line, which front() below
    // relies on.
    if (base.empty()) base = (home.empty() ? std::string("/") : home) + "/.local/share";
    // A relative value is taken from the current folder: "data" in "/home/u" becomes
    // "/home/u/data".
    if (base.front() != '/') base = current + "/" + base;
    std::string folder = Utf8Of(fs::path(base).lexically_normal());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
#endif

std::string DefaultRecordPath() {
#ifdef _WIN32
    // Stays empty when the lookup or the conversion fails, which leads to the fallback below.
    // KF_FLAG_DONT_VERIFY gives the path even if the folder does not exist yet; AppendRecordRow
    // creates it.
    std::string folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &known)))
        folder = Narrow(known);
    ::CoTaskMemFree(known);
    if (folder.empty()) {
        // No such folder known: the home folder, as Qt has it.
        const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
        folder = profile ? Narrow(profile) : "C:\\";
    }
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder + "\\" + RecordFolder + "\\" + RecordFileName;
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::error_code ec;
    const std::string current = Utf8Of(fs::current_path(ec));
    return PosixDataFolder(xdg ? xdg : "", home ? home : "", current) + "/" + RecordFolder + "/" + RecordFileName;
#endif
}

std::string RecordTimestampNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = LocalTimeOf(now);
    // The local fields read as if they were UTC, less the real time, give the offset in seconds:
    // 7200 where clocks are two hours ahead of UTC.
    return IsoTimestamp(int64_t(now), int32_t(EpochOfFields(local) - (long long)now));
}

bool AppendRecordRow(const std::string& path, const TUpdateRecord& record, std::string& error) {
    std::error_code ec;
    const fs::path file = fs::absolute(PathOf(path), ec).make_preferred();
    const std::string shown = Utf8Of(file);
    if (ec) {
        error = shown + ": " + ec.message();
        return false;
    }
    const fs::path folder = file.parent_path();
    // Folders that exist already are no error here.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        error = "cannot create the folder " + Utf8Of(folder);
        return false;
    }
    if (!AppendLocked(file, record, error)) {
        // AppendLocked gives only the step and the system's reason; the file's name is put in
        // front here.
        error = shown + ": " + error;
        return false;
    }
    return true;
}
