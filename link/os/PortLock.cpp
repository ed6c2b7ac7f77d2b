#include "PortLock.h"

#include <cctype>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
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
std::string SystemLockFolder() {
    for (const char* dir : {"/run/lock", "/var/lock"})
        if (::access(dir, W_OK | X_OK) == 0) return dir;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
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
        if (GetLastError() == ERROR_ACCESS_DENIED) return false;
        held_ = port; // no lock to be had: the run goes on without one
        heldKey_ = key;
        return true;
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
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool owned = errno == EWOULDBLOCK;
        if (owned) holder = HolderIn(fd);
        ::close(fd);
        if (owned) return false;
        fd = -1;
    }
    if (fd >= 0 && writable) {
        // Whoever made the file, the next user may lock it too.
        (void)::fchmod(fd, 0666);
        const std::string text = program_ + ", PID " + std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
    }
    // A folder where no lock can be made leaves the run without one (fd -1)
    // rather than stop every update.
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
