// One port, one owner. From its first open to its end, a run of the tool
// owns its port: no other run (of either program) may use it meanwhile, not
// even while this run has closed the port itself. An update closes its port
// for seconds while the person power-cycles the reader/writer; a second run
// scanning in that gap would take the reader/writer over, and the first run
// would then fail on a device it wrote correctly.
#pragma once

#include <string>

class IPortOwnership {
  public:
    virtual ~IPortOwnership() = default;
    // Takes `port` (a COM name) for this run; true at once when this run holds
    // it already. A run owns one port at a time: taking another gives the
    // first up. False when another run owns it; `holder` then names that run
    // when it can be told (empty otherwise).
    virtual bool Take(const std::string& port, std::string& holder) = 0;
    // Gives up whatever this run owns.
    virtual void Release() = 0;
    // The port this run owns; empty when none.
    virtual std::string Held() const = 0;
    // Why the last Take failed when no other run was found holding the port
    // but the lock itself could not be taken (its folder missing or not
    // writable, no lock file to be made); empty after a Take that succeeded
    // or that another run refused. Such a port is refused all the same: a run
    // without the lock could share the reader/writer with another one.
    virtual std::string LockFailure() const { return {}; }
};

// The reason line of a port that another run owns: "COM3 は別の更新で使用中です",
// with the other run when it is known.
std::string PortInUseText(const std::string& portLabel, const std::string& holder);
