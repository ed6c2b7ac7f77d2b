// Whether the unit on a station has left, from the station's probe rounds:
// gone with its port at once; silent (neither its reader/writer nor its
// interface board answered) for StationTiming::LeaveProbes rounds in a row
// over at least StationTiming::LeaveMs; or swapped, when the reader/writer
// answers with factory data other than the unit's own. A unit whose factory
// data cannot be read is the one that stood there for as long as something
// answers: it is never written twice, even when a person swapped it faster
// than the rounds can see. Times come from the caller's clock (ms ticks).
#pragma once

#include <cstdint>
#include <string>

class TStationPresence {
  public:
    enum class Verdict { Present, Gone, Silent, Swapped };
    struct Probe {
        bool portExists = false;
        bool readerWriter = false; // its firmware answered
        bool ifBoard = false;      // its interface board answered
        std::string unitId;        // its factory data as read now; empty: not read
    };

    // A new unit stands there, with its factory data (empty: unknown).
    void Arrived(const std::string& unitId) {
        unitId_ = unitId;
        silentRounds_ = 0;
    }
    Verdict Look(const Probe& p, uint32_t nowMs);
    const std::string& UnitId() const { return unitId_; }

  private:
    std::string unitId_;
    unsigned silentRounds_ = 0;
    uint32_t silentSince_ = 0;
};
