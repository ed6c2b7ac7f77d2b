// The port-ownership lock as the operating system keeps it, so that it
// outlives nothing: a process that dies (killed, crashed, its machine's power
// cut) loses its lock with it, and the next run takes the port at once.
//
// POSIX: a lock file per device in the system's lock folder (/run/lock, where
// the serial lock files of other programs live too), held with flock(2); the
// file names the run that holds it. The device is the one the COM name
// resolves to, with symbolic links followed, so that two names for one
// adapter (/dev/serial/by-id/..., /dev/ttyUSB0) are one port.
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
    // folder: where the lock files go (empty: the system's lock folder, or
    // the temporary folder where that is not writable); POSIX only.
    TPortLock(std::function<std::string(const std::string&)> resolve, std::string program, std::string folder = {});
    ~TPortLock() override;
    TPortLock(const TPortLock&) = delete;
    TPortLock& operator=(const TPortLock&) = delete;

    bool Take(const std::string& port, std::string& holder) override;
    void Release() override;
    std::string Held() const override { return held_; }

    // The key a COM name is locked under (the device path, or the name).
    std::string KeyOf(const std::string& port) const;
    // Where the lock of `key` lives (a file path on POSIX, a mutex name on Windows).
    std::string LockNameOf(const std::string& key) const;

  private:
    std::function<std::string(const std::string&)> resolve_;
    std::string program_;
    std::string folder_;
    std::string held_;    // the COM name
    std::string heldKey_; // what it was locked under
#ifdef _WIN32
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
#endif
};
