// What a station's worker tells its coordinator besides the events of each
// update (WorkerChannel.h): where it stands between units, as lines of the
// same form on standard error. The coordinator's stop requests and its go at
// the power-cycle notice reach the worker as in any run of several ports
// (StopForwarding.h).
#pragma once

namespace StationEvent {
// Worker to coordinator; the first field is the kind, the second the unit's number.
inline constexpr const char* Waiting = "st_waiting"; // unit, state ("no_port", "in_use", "probing")
inline constexpr const char* Arrived = "st_arrived"; // unit, bit rate, ROM version, unit id (may be empty)
inline constexpr const char* UnitEnd = "st_unit";    // unit, OK/NG/same/stopped, failed step, ms
inline constexpr const char* Left = "st_left";       // unit, how ("gone", "silent", "swapped")
inline constexpr const char* Present = "st_present"; // unit: the unit stands there after its update
} // namespace StationEvent

// The station's fixed times, documented in docs/stations.md.
namespace StationTiming {
// A probe round begins this long after the last one began (or ended, when
// it took longer).
inline constexpr unsigned ProbeIntervalMs = 1000;
// A unit has left when neither its reader/writer nor its interface board
// answered this many probe rounds in a row, over at least this long.
inline constexpr unsigned LeaveProbes = 3;
inline constexpr unsigned LeaveMs = 2000;
// How long a fixture's power-cycle command may run before it is ended.
inline constexpr unsigned PowerCycleCommandMs = 30000;
} // namespace StationTiming
