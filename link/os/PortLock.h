// The port-ownership lock as the operating system keeps it, so that it
// outlives nothing: a process that dies (killed, crashed, its machine's power
// cut) loses its lock with it, and the next run takes the port at once.
//
// POSIX: a lock file per device in the system's lock folder (/run/lock, where
// the serial lock files of other programs live too), held with flock(2); the
// file names the run that holds it. The device is the one the COM name
// resolves to, with symbolic links followed, so that two names for one
// adapter (/dev/serial/by-id/..., /dev/ttyUSB0) are one port. The folder is
// the same for every user of the machine whatever each may write: a lock in a
// folder of one's own would exclude nobody. A run that cannot make or lock
// its file there gets no port, and is told why.
// Windows: a named mutex per COM name in the global namespace, so that runs
// in other sessions see it too; the system hands an abandoned one on.
#pragma once

#include "PortOwnership.h"

#include <functional>
#include <string>

class TPortLock : public IPortOwnership {
  public:
    // resolve: the device a COM name stands for (empty: unknown, the name
    // itself is locked). program: how a refused run names this one.
    // folder: where the lock files go (empty: the system's lock folder,
    // SystemLockFolder()); POSIX only.
    TPortLock(std::function<std::string(const std::string&)> resolve, std::string program, std::string folder = {});
    ~TPortLock() override;
    TPortLock(const TPortLock&) = delete;
    TPortLock& operator=(const TPortLock&) = delete;

    bool Take(const std::string& port, std::string& holder) override;
    void Release() override;
    std::string Held() const override { return held_; }
    std::string LockFailure() const override { return failure_; }

    // The key a COM name is locked under (the device path, or the name).
    std::string KeyOf(const std::string& port) const;
    // Where the lock of `key` lives (a file path on POSIX, a mutex name on Windows).
    std::string LockNameOf(const std::string& key) const;
    const std::string& Folder() const { return folder_; }

    // The one lock folder of the machine: /run/lock, or /var/lock where only
    // that exists. Chosen by what exists, never by what the caller may write,
    // so that every user and root lock in the same place.
    static std::string SystemLockFolder();

  private:
    std::function<std::string(const std::string&)> resolve_;
    std::string program_;
    std::string folder_;
    std::string held_;    // the COM name
    std::string heldKey_; // what it was locked under
    std::string failure_; // why the last Take could not lock (LockFailure)
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};
