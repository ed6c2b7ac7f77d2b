#include "UpdateLogFileOs.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// How many taken names are passed over before giving up.
constexpr int NameAttempts = 100;

// An empty folder leaves the name relative instead of putting it under the root. A closing
// separator is not doubled: "/" and "a.log" give "/a.log".
std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
#ifdef _WIN32
    if (last == '/' || last == '\\') return folder + name;
    return folder + "\\" + name;
#else
    if (last == '/') return folder + name;
    return folder + "/" + name;
#endif
}

#ifdef _WIN32
// The first call only measures, the second converts. Empty text returns early because
// MultiByteToWideChar fails on a length of 0.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::string SystemText(DWORD code) { return std::system_category().message(int(code)); }

bool Taken(DWORD code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

class WinLogFile : public IUpdateLogFile {
  public:
    WinLogFile(HANDLE h, std::string folder, std::string path)
        : h_(h), folder_(std::move(folder)), path_(std::move(path)) {}
    ~WinLogFile() override {
        // Closed first: the handle was opened without FILE_SHARE_DELETE, so Windows would refuse
        // to delete the file while it is open.
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        if (!finished_) ::DeleteFileW(Wide(path_).c_str());
    }

    bool Append(const std::string& text, std::string& error) override {
        size_t done = 0;
        while (done < text.size()) {
            DWORD wrote = 0;
            // At most 1 MiB (1u << 20 bytes) a call, so a size_t remainder always fits the DWORD
            // that WriteFile takes.
            const DWORD chunk = DWORD(std::min<size_t>(text.size() - done, 1u << 20));
            if (!::WriteFile(h_, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
                error = SystemText(::GetLastError());
                return false;
            }
            done += wrote;
        }
        return true;
    }

    bool Finish(const std::string& name, std::string& path, std::string& error) override {
        finished_ = true;
        path = path_;
        // What the file holds is named either way; a failed flush is said.
        std::string flushError;
        if (!::FlushFileBuffers(h_)) flushError = SystemText(::GetLastError());
        ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        for (int n = 1; n <= NameAttempts; ++n) {
            const std::string target = Joined(folder_, NumberedLogName(name, n));
            if (::MoveFileExW(Wide(path_).c_str(), Wide(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
                path = path_ = target;
                error = flushError;
                return flushError.empty();
            }
            const DWORD code = ::GetLastError();
            if (!Taken(code)) {
                error = SystemText(code);
                return false;
            }
        }
        error = "every name is taken";
        return false;
    }

  private:
    HANDLE h_;
    std::string folder_, path_;
    bool finished_ = false;
};
#else
std::string SystemText(int code) { return std::strerror(code); }

// Renames without replacing a file at `to`: false with errno EEXIST when one is there.
bool RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // These codes mean the kernel or file system does not know the call or the flag, so link gets
    // its turn. Any other, EEXIST included, is the answer and stays in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // A file system without the flag: a second link fails where a file is.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    // The file has its new name by now; a failed unlink only leaves the old name beside it.
    return true;
}

class PosixLogFile : public IUpdateLogFile {
  public:
    PosixLogFile(int fd, std::string folder, std::string path)
        : fd_(fd), folder_(std::move(folder)), path_(std::move(path)) {}
    ~PosixLogFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!finished_) ::unlink(path_.c_str());
    }

    bool Append(const std::string& text, std::string& error) override {
        size_t done = 0;
        while (done < text.size()) {
            // write may take fewer bytes than asked, so the loop goes on from what was accepted; a
            // signal before the first byte (EINTR) just repeats the call.
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of 0 bytes sets no errno, so it is reported as a full disk.
                error = SystemText(n < 0 ? errno : ENOSPC);
                return false;
            }
            done += size_t(n);
        }
        return true;
    }

    bool Finish(const std::string& name, std::string& path, std::string& error) override {
        finished_ = true;
        path = path_;
        // What the file holds is named either way; a failed sync is said.
        int synced;
        do synced = ::fsync(fd_);
        while (synced != 0 && errno == EINTR);
        const std::string syncError = synced != 0 ? SystemText(errno) : std::string();
        ::close(fd_);
        fd_ = -1;
        for (int n = 1; n <= NameAttempts; ++n) {
            const std::string target = Joined(folder_, NumberedLogName(name, n));
            if (RenameNoReplace(path_.c_str(), target.c_str())) {
                path = path_ = target;
                error = syncError;
                return syncError.empty();
            }
            if (errno != EEXIST) {
                error = SystemText(errno);
                return false;
            }
        }
        error = "every name is taken";
        return false;
    }

  private:
    int fd_;
    std::string folder_, path_;
    bool finished_ = false;
};
#endif
} // namespace

// The number goes before a closing ".log", so the file keeps its type: "run.log" and 3 give
// "run-3.log", while "run" gives "run-3".
std::string NumberedLogName(const std::string& name, int n) {
    if (n <= 1) return name;
    const std::string suffix = ".log";
    const bool hasSuffix =
        name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string stem = hasSuffix ? name.substr(0, name.size() - suffix.size()) : name;
    return stem + "-" + std::to_string(n) + (hasSuffix ? suffix : "");
}

std::tm LocalTimeOf(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    ::localtime_s(&local, &t);
#else
    ::localtime_r(&t, &local);
#endif
    return local;
}

std::string TOsUpdateLogFiles::LocalTimeStamp() {
    const std::tm local = LocalTimeOf(std::time(nullptr));
    char text[32];
    // For example "20240309-140507": 15 characters, well within the buffer, and names that start
    // with it sort by time.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::unique_ptr<IUpdateLogFile> TOsUpdateLogFiles::Create(const std::string& folder, const std::string& name,
                                                          std::string& error) {
    for (int n = 1; n <= NameAttempts; ++n) {
        const std::string path = Joined(folder, NumberedLogName(name, n));
#ifdef _WIN32
        // FILE_SHARE_READ lets other programs read the log while it is being written, but not
        // write or delete it.
        const HANDLE h = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return std::make_unique<WinLogFile>(h, folder, path);
        const DWORD code = ::GetLastError();
        if (!Taken(code)) {
            error = SystemText(code);
            return nullptr;
        }
#else
        // O_EXCL makes the check and the creation one step, so two runs cannot get the same file.
        // The umask narrows the 0666.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return std::make_unique<PosixLogFile>(fd, folder, path);
        if (errno != EEXIST) {
            error = SystemText(errno);
            return nullptr;
        }
#endif
    }
    error = "every name is taken";
    return nullptr;
}
