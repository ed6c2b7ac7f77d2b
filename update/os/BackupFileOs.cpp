/*
 * Writes a backup under a temporary name and gives it its real name only when it is whole. Begin
 * checks the target and creates the temporary file in the same folder; Commit writes the content,
 * flushes it to the disk and then moves it. A failure before the move is done, or destruction
 * without Commit, deletes the temporary file. An emptied temp_ and an invalid handle or descriptor
 * mark what no longer needs cleaning up. Unless mayReplace is set, a taken target name is refused
 * twice: early in Begin, and again by the move itself.
 */
#include "BackupFileOs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const char* const BackupFileExistsText = "同じ名前のファイルがあります（バックアップはファイルを置き換えません）";

namespace {

// How many taken temporary names are passed over before giving up.
constexpr int NameAttempts = 64;

std::string DefaultUniquePart() {
    static std::atomic<unsigned> counter{0};
    static std::random_device device;
#ifdef _WIN32
    const unsigned long pid = ::GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(::getpid());
#endif
    char text[64];
    // The process id tells running programs apart, the atomic counter the calls within one, and
    // the random part keeps clear of files left by an earlier process with the same id.
    std::snprintf(text, sizeof text, "%lu-%u-%08x", pid, counter++, unsigned(device()));
    return text;
}

// The folder part (without the separator; "." when there is none) and the name part.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
#ifdef _WIN32
    const size_t sep = path.find_last_of("/\\");
#else
    const size_t sep = path.rfind('/');
#endif
    if (sep == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        // For "/a.bin" the folder is "/" itself, as an empty path could not be opened;
        // "/tmp/a.bin" gives "/tmp".
        folder = sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
        name = path.substr(sep + 1);
    }
}

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills. The length is passed explicitly, so no
    // terminating zero is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::string SystemText(DWORD code) { return std::system_category().message(int(code)); }

class WinBackupFile : public IBackupFile {
  public:
    WinBackupFile(HANDLE h, std::wstring temp, std::wstring target, bool mayReplace)
        : h_(h), temp_(std::move(temp)), target_(std::move(target)), mayReplace_(mayReplace) {}
    ~WinBackupFile() override { Discard(); }

    bool Commit(const std::string& content, std::string& error) override {
        if (h_ == INVALID_HANDLE_VALUE) {
            error = "the file was not started";
            return false;
        }
        size_t done = 0;
        while (done < content.size()) {
            // At most 1 MiB per call, which fits a DWORD whatever the content's size; done
            // advances by what was really written.
            const DWORD chunk = DWORD(std::min<size_t>(content.size() - done, 1u << 20));
            DWORD written = 0;
            if (!::WriteFile(h_, content.data() + done, chunk, &written, nullptr) || written == 0)
                return Fail(error, ::GetLastError());
            done += written;
        }
        if (!::FlushFileBuffers(h_)) return Fail(error, ::GetLastError());
        ::CloseHandle(h_);
        // The handle was opened without sharing, so it has to be closed before the move. Marking
        // it invalid keeps Discard from closing it again and makes a second Commit fail at the
        // top.
        h_ = INVALID_HANDLE_VALUE;
        // Write-through: the move is on the disk when the call returns.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (mayReplace_ ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!::MoveFileExW(temp_.c_str(), target_.c_str(), flags)) {
            // Read before DeleteFileW, which may set another code.
            const DWORD code = ::GetLastError();
            ::DeleteFileW(temp_.c_str());
            temp_.clear();
            error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? BackupFileExistsText : SystemText(code);
            return false;
        }
        // The temporary name no longer exists, and the destructor must not try to delete it.
        temp_.clear();
        return true;
    }

  private:
    // The code comes in as an argument because the calls in Discard may change the system's last
    // error.
    bool Fail(std::string& error, DWORD code) {
        error = SystemText(code);
        Discard();
        return false;
    }
    // Can run any number of times. The handle is closed first, since a file open without sharing
    // cannot be deleted.
    void Discard() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
        temp_.clear();
    }

    HANDLE h_;
    std::wstring temp_, target_;
    bool mayReplace_;
};

#else

std::string SystemText(int e) { return std::strerror(e); }

class PosixBackupFile : public IBackupFile {
  public:
    // Takes over both descriptors. Rename, delete and sync go through the open folder, so they
    // reach the same one even if its path changes meanwhile.
    PosixBackupFile(int folder, int fd, std::string temp, std::string name, bool mayReplace)
        : folder_(folder), fd_(fd), temp_(std::move(temp)), name_(std::move(name)), mayReplace_(mayReplace) {}
    ~PosixBackupFile() override {
        // Comes before the folder is closed, because deleting the temporary file needs folder_.
        Discard();
        if (folder_ >= 0) ::close(folder_);
    }

    bool Commit(const std::string& content, std::string& error) override {
        if (fd_ < 0) {
            error = "the file was not started";
            return false;
        }
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = ::write(fd_, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A write that returns 0 sets no errno, so it is reported as a full disk rather than
            // with a stale code.
            if (n <= 0) return Fail(error, n < 0 ? errno : ENOSPC);
            done += size_t(n);
        }
        if (::fsync(fd_) != 0) return Fail(error, errno);
        const int closed = ::close(fd_);
        // Forgotten even when close failed: the number may already belong to another file, and
        // Discard must not close that one. An interrupted close is accepted, since fsync has
        // already put the data on the disk.
        fd_ = -1;
        if (closed != 0 && errno != EINTR) return Fail(error, errno);
        if (!PutUnderName(error)) {
            Discard();
            return false;
        }
        // From here on the file stands under its real name and Discard has nothing to delete.
        temp_.clear();
        // The new name is on the disk only once its folder is.
        if (::fsync(folder_) != 0 && errno != EINVAL) {
            error = SystemText(errno);
            return false;
        }
        return true;
    }

  private:
    bool PutUnderName(std::string& error) {
        if (mayReplace_) {
            // Replaces in one step: whoever opens the name gets the old file or the new one, not a
            // part of either.
            if (::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0) return true;
            error = SystemText(errno);
            return false;
        }
#if defined(__linux__) && defined(RENAME_NOREPLACE)
        if (::renameat2(folder_, temp_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) {
            error = BackupFileExistsText;
            return false;
        }
        // A file system or kernel without the flag: a hard link, which fails
        // just the same on a name that is taken.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            error = SystemText(errno);
            return false;
        }
#endif
        // The link gives the file a second name, and the temporary one is removed afterwards. Also
        // the only way taken where RENAME_NOREPLACE is not defined.
        if (::linkat(folder_, temp_.c_str(), folder_, name_.c_str(), 0) != 0) {
            error = errno == EEXIST ? BackupFileExistsText : SystemText(errno);
            return false;
        }
        ::unlinkat(folder_, temp_.c_str(), 0);
        return true;
    }
    bool Fail(std::string& error, int e) {
        error = SystemText(e);
        Discard();
        return false;
    }
    void Discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
        temp_.clear();
    }

    int folder_;
    int fd_;
    std::string temp_, name_;
    bool mayReplace_;
};

#endif

} // namespace

TOsBackupFiles::TOsBackupFiles(std::function<std::string()> uniquePart)
    : uniquePart_(uniquePart ? std::move(uniquePart) : DefaultUniquePart) {}

// "a.bin" with "7-0-1" gives ".a.bin.7-0-1.tmp". Being in the target's folder keeps the later move
// within one file system.
std::string TOsBackupFiles::TemporaryName(const std::string& name, const std::string& unique) {
    return "." + name + "." + unique + ".tmp";
}

std::unique_ptr<IBackupFile> TOsBackupFiles::Begin(const std::string& path, bool mayReplace, std::string& error) {
    std::string folder, name;
    SplitPath(path, folder, name);
    // A path that ends in a separator leaves an empty name.
    if (name.empty() || name == "." || name == "..") {
        error = "It is a folder, not a file.";
        return nullptr;
    }
#ifdef _WIN32
    const std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // When the attributes cannot be read, the target counts as free for now; creating the file or
    // the final move reports what is wrong.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = "It is a folder, not a file.";
            return nullptr;
        }
        if (!mayReplace) {
            error = BackupFileExistsText;
            return nullptr;
        }
    }
    const std::wstring wideFolder = Wide(folder) + L"\\";
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::wstring temp = wideFolder + Wide(TemporaryName(name, uniquePart_()));
        // CREATE_NEW: a name that exists, a symbolic link included, is not opened.
        HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE) return std::make_unique<WinBackupFile>(h, temp, target, mayReplace);
        const DWORD code = ::GetLastError();
        // Only a taken name is worth another try with a new unique part; other errors end the
        // search at once.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = SystemText(code);
            return nullptr;
        }
    }
    error = SystemText(ERROR_FILE_EXISTS);
    return nullptr;
#else
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = SystemText(errno);
        return nullptr;
    }
    // A name that is taken counts, a dangling symbolic link too.
    struct stat st {};
    // Looks at a link itself, not at what it points to. When the call fails, the name counts as
    // free and the final move decides.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "It is a folder, not a file.";
            ::close(dir);
            return nullptr;
        }
        if (!mayReplace) {
            error = BackupFileExistsText;
            ::close(dir);
            return nullptr;
        }
    }
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string temp = TemporaryName(name, uniquePart_());
        int fd;
        do {
            // O_EXCL makes the call fail on an existing name instead of opening it; an interrupted
            // call is repeated with the same name.
            fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        // The new object owns dir from here on; the exits without one close it themselves.
        if (fd >= 0) return std::make_unique<PosixBackupFile>(dir, fd, temp, name, mayReplace);
        if (errno != EEXIST) {
            error = SystemText(errno);
            ::close(dir);
            return nullptr;
        }
    }
    error = SystemText(EEXIST);
    ::close(dir);
    return nullptr;
#endif
}
