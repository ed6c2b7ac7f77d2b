#include "PortLock.h"

#include <cctype>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// A key as a file or object name: letters, digits, '.', '-' kept, anything
// else '_' ("/dev/ttyUSB0" -> "dev_ttyUSB0").
std::string Sanitised(const std::string& key) {
    std::string s;
    for (unsigned char ch : key) s += std::isalnum(ch) || ch == '.' || ch == '-' ? char(ch) : '_';
    const size_t first = s.find_first_not_of('_');
    return first == std::string::npos ? s : s.substr(first);
}

#ifndef _WIN32
bool IsFolder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SystemError(int error) { return std::string(" (") + std::strerror(error) + ")"; }

// The tail of every lock failure: what happens and what the folder needs.
std::string LockFolderAdvice(const std::string& folder) {
    return "。ポートの二重使用を防げないため、ポートを開きません。ロック用フォルダ " + folder +
           " は、このツールを使う全ユーザーが書き込めるフォルダである必要があります（Debian の /run/lock "
           "は標準でそうなっています）";
}

std::string HolderIn(int fd) {
    char buf[256];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return {};
    std::string text(buf, size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}
#else
std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}
#endif
} // namespace

TPortLock::TPortLock(std::function<std::string(const std::string&)> resolve, std::string program, std::string folder)
    : resolve_(std::move(resolve)), program_(std::move(program)), folder_(std::move(folder)) {
#ifndef _WIN32
    if (folder_.empty()) folder_ = SystemLockFolder();
#endif
}

std::string TPortLock::SystemLockFolder() {
#ifdef _WIN32
    return {};
#else
    // /var/lock is a link to /run/lock on current systems; older ones may
    // have only /var/lock. A machine with neither gets /run/lock named in
    // the refusal, the folder to create.
    if (IsFolder("/run/lock") || !IsFolder("/var/lock")) return "/run/lock";
    return "/var/lock";
#endif
}

TPortLock::~TPortLock() { Release(); }

std::string TPortLock::KeyOf(const std::string& port) const {
    const std::string device = resolve_ ? resolve_(port) : std::string();
    if (device.empty()) return port;
#ifdef _WIN32
    // "\\.\COM12" and "com12" are one port.
    std::string name = device.rfind("\\\\.\\", 0) == 0 ? device.substr(4) : device;
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return name;
#else
    char real[PATH_MAX];
    if (::realpath(device.c_str(), real)) return real;
    return device;
#endif
}

std::string TPortLock::LockNameOf(const std::string& key) const {
#ifdef _WIN32
    return "Global\\zk4update." + Sanitised(key);
#else
    return folder_ + "/zk4update." + Sanitised(key) + ".lock";
#endif
}

bool TPortLock::Take(const std::string& port, std::string& holder) {
    holder.clear();
    failure_.clear();
    const std::string key = KeyOf(port);
    if (!held_.empty() && key == heldKey_) {
        held_ = port;
        return true;
    }
    Release();
#ifdef _WIN32
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(LockNameOf(key)).c_str());
    if (!mutex) {
        // A mutex of another user's session that this user may not open is
        // another run's as well.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) return false;
        failure_ = "ポートのロック " + LockNameOf(key) + " を作成できません (Windows error " + std::to_string(error) +
                   ")。ポートの二重使用を防げないため、ポートを開きません";
        return false;
    }
    const DWORD r = WaitForSingleObject(mutex, 0);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return false;
    }
    mutex_ = mutex;
#else
    const std::string path = LockNameOf(key);
    // Never through a symbolic link: the folder is writable by everyone.
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EACCES) {
        // Made by another user: a lock held through a read-only descriptor
        // excludes just the same.
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        failure_ = "ロックファイル " + path + " を作成できません" + SystemError(errno) + LockFolderAdvice(folder_);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            holder = HolderIn(fd);
        } else {
            failure_ = "ロックファイル " + path + " をロックできません" + SystemError(error) + LockFolderAdvice(folder_);
        }
        ::close(fd);
        return false;
    }
    if (writable) {
        // Whoever made the file, the next user may lock it too.
        (void)::fchmod(fd, 0666);
        const std::string text = program_ + ", PID " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
    }
    fd_ = fd;
#endif
    held_ = port;
    heldKey_ = key;
    return true;
}

void TPortLock::Release() {
#ifdef _WIN32
    if (mutex_) {
        ReleaseMutex(static_cast<HANDLE>(mutex_));
        CloseHandle(static_cast<HANDLE>(mutex_));
        mutex_ = nullptr;
    }
#else
    if (fd_ >= 0) {
        (void)!::ftruncate(fd_, 0);
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
#endif
    held_.clear();
    heldKey_.clear();
}
