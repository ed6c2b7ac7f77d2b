// A station's loop, apart from the devices and processes it drives: wait
// for a unit (quiet probe rounds, the last rate first), update it, wait for
// it to leave, again, until a stop. Every wait goes through the one clock,
// so the loop runs in virtual time as well as real time.
#pragma once

#include "Clock.h"
#include "StationPresence.h"

#include <cstdint>
#include <functional>
#include <string>

// What the loop does at its port.
class IStationPort {
  public:
    virtual ~IStationPort() = default;
    // One quiet round at `rate`: whether the port exists, who answered, the
    // unit's factory data (`readId`); `inUse`: another run holds the port.
    struct Round : TStationPresence::Probe {
        bool inUse = false;
        std::string romVersion;
    };
    virtual Round Probe(int32_t rate, bool readId) = 0;
    // The port is gone: its lock is given up.
    virtual void Gone() = 0;

    struct UnitEnd {
        std::string result; // "OK", "NG", "same", "stopped"
        std::string failedStep;
        uint32_t ms = 0;
        int32_t rate = 0;    // the rate it answers at after its update (0: unknown)
        int fatalStatus = 0; // a set-up fault that ends every unit alike (the station ends)
    };
    // Updates the unit that arrived.
    virtual UnitEnd Update(int unit, int32_t rate) = 0;
};

// What the loop tells (the coordinator's events, the JSON objects).
class IStationEvents {
  public:
    virtual ~IStationEvents() = default;
    virtual void Waiting(int unit, const std::string& state) = 0; // "probing", "no_port", "in_use"
    virtual void Arrived(int unit, int32_t rate, const std::string& romVersion, const std::string& unitId) = 0;
    virtual void UnitEnded(int unit, const IStationPort::UnitEnd& end) = 0;
    virtual void Present(int unit) = 0;
    virtual void Left(int unit, const std::string& how) = 0; // "gone", "silent", "swapped"
};

class TStationLoop {
  public:
    TStationLoop(Clock& clock, IStationPort& port, IStationEvents& events, std::function<bool()> stopping)
        : clock_(clock), port_(port), events_(events), stopping_(std::move(stopping)) {}
    // Runs to the stop; 0, or the status of a set-up fault.
    int Run();
    int Unit() const { return unit_; }

  private:
    bool Stopping() const { return stopping_ && stopping_(); }
    void Pause(uint32_t ms);
    void SetWaiting(const std::string& state);
    bool WaitForArrival();
    void WaitForLeaving();

    Clock& clock_;
    IStationPort& port_;
    IStationEvents& events_;
    std::function<bool()> stopping_;
    TStationPresence presence_;
    int unit_ = 1;
    int32_t rate_ = 19200; // the last rate a reader/writer answered at
    unsigned turn_ = 0;
    std::string waiting_;
    IStationPort::Round arrived_;
    bool swapped_ = false; // the next unit is there already
    int status_ = 0;
};
