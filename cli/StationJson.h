// The station's objects of --json (docs/json-events.md, "Stations"): every
// object a station writes carries its port and the number of its unit; the
// coordinator ends the shift with its "shift" object.
#pragma once

#include "JsonEvents.h"

#include <chrono>
#include <string>
#include <vector>

// One of the station's own objects ("waiting", "arrived", "left"), with
// "unit" after "port".
std::string StationJsonLine(const char* event, const std::string& port, int unit, const TJson& fields,
                            std::chrono::system_clock::time_point t);

// `line` (an object of a unit's update) with "unit" after "port"; the line
// as it was when it is no object.
std::string WithUnitNumber(const std::string& line, int unit);

// One station's totals over the shift.
struct TStationTotals {
    std::string port;
    int ok = 0, ng = 0, same = 0, stopped = 0;
    double seconds = 0;          // of every unit's update together
    double slowestSeconds = 0;   // the slowest unit's
    int slowestUnit = 0;         // its number; 0: none
    int Units() const { return ok + ng + same + stopped; }
};

// The coordinator's "shift": per station and overall.
std::string JsonShiftLine(const std::vector<TStationTotals>& stations, int exitStatus,
                          std::chrono::system_clock::time_point t);
