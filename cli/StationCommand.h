// A production line's shift (--station): every port is a station run by a
// worker process of its own (StationWorker.h) that updates one unit after
// another; the coordinator shows the stations' states and the shift's
// totals, passes stop requests on to the workers, answers the power-cycle
// notices one station at a time, and ends with the shift's totals per station
// and overall.
#pragma once

#include "MultiPortCommand.h"

class TStopRequests;

struct StationOptions {
    MultiPortOptions ports;           // the stations' ports and what every worker gets
    TStopRequests* requests = nullptr; // Ctrl+C and SIGTERM to the coordinator itself
    bool noticeByCommand = false;     // --power-cycle-cmd: nobody presses Enter
};

// Runs the shift until a stop; 0 when every unit ended OK or same (or was
// stopped before its erase), 1 when any ended NG, else the status of a
// set-up fault that ended the stations.
int RunStations(const StationOptions& options);
