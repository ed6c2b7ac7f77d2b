#include "StationLoop.h"

#include "StationEvents.h"

#include <algorithm>

void TStationLoop::Pause(uint32_t ms) {
    const uint32_t start = clock_.GetTickCount();
    for (uint32_t spent = 0; !Stopping() && spent < ms; spent = clock_.GetTickCount() - start)
        clock_.Sleep(std::min<uint32_t>(50, ms - spent));
}

void TStationLoop::SetWaiting(const std::string& state) {
    if (waiting_ == state) return;
    waiting_ = state;
    events_.Waiting(unit_, state);
}

// One round a second: the last rate found, and between two such rounds one
// of the scan's rates in turn, so that a unit at the last rate is found
// within two rounds and one at any rate within eight.
bool TStationLoop::WaitForArrival() {
    static const int32_t kRates[] = {19200, 115200, 38400, 9600};
    waiting_.clear();
    while (!Stopping()) {
        const uint32_t began = clock_.GetTickCount();
        const int32_t rate = turn_ % 2 == 0 ? rate_ : kRates[(turn_ / 2) % 4];
        ++turn_;
        const IStationPort::Round r = port_.Probe(rate, true);
        if (!r.portExists) {
            port_.Gone();
            SetWaiting("no_port");
        } else if (r.readerWriter || r.ifBoard) {
            // A unit whose firmware does not run (only its interface board
            // answers) arrives too: its update says why it cannot run, or
            // writes it in re-write mode.
            rate_ = rate;
            turn_ = 0;
            arrived_ = r;
            return true;
        } else {
            SetWaiting(r.inUse ? "in_use" : "probing");
        }
        const uint32_t spent = clock_.GetTickCount() - began;
        if (spent < StationTiming::ProbeIntervalMs) Pause(StationTiming::ProbeIntervalMs - spent);
    }
    return false;
}

void TStationLoop::WaitForLeaving() {
    events_.Present(unit_);
    while (!Stopping()) {
        const uint32_t began = clock_.GetTickCount();
        const IStationPort::Round r = port_.Probe(rate_, true);
        const auto verdict = presence_.Look(r, clock_.GetTickCount());
        if (verdict != TStationPresence::Verdict::Present) {
            using V = TStationPresence::Verdict;
            if (verdict == V::Gone) port_.Gone();
            events_.Left(unit_, verdict == V::Gone ? "gone" : verdict == V::Silent ? "silent" : "swapped");
            swapped_ = verdict == V::Swapped;
            if (swapped_) arrived_ = r;
            return;
        }
        const uint32_t spent = clock_.GetTickCount() - began;
        if (spent < StationTiming::ProbeIntervalMs) Pause(StationTiming::ProbeIntervalMs - spent);
    }
}

int TStationLoop::Run() {
    while (!Stopping()) {
        if (!swapped_ && !WaitForArrival()) break;
        swapped_ = false;
        events_.Arrived(unit_, rate_, arrived_.romVersion, arrived_.unitId);
        presence_.Arrived(arrived_.unitId);
        const IStationPort::UnitEnd end = port_.Update(unit_, rate_);
        if (end.rate) rate_ = end.rate;
        events_.UnitEnded(unit_, end);
        if (end.fatalStatus) {
            status_ = end.fatalStatus;
            break;
        }
        if (end.result == "stopped" || Stopping()) break;
        WaitForLeaving();
        ++unit_;
    }
    return status_;
}
