// One station of a production line, in its worker process: wait for a
// reader/writer on the port, update it as a single run would, wait for it
// to leave, again, until a stop request. The port's lock is the station's
// for the whole shift whenever the port exists, between units too.
#pragma once

#include "CliSession.h"
#include "JsonEvents.h"
#include "UpdateCommand.h"

#include <string>

struct TDeploymentSettings;

struct StationWorkerOptions {
    UpdateCommandOptions update;  // every unit's update (its port the station's COM name)
    CliSession::Options session;  // the settings, the port map, the stop requests
    const TDeploymentSettings* deployment = nullptr;
    std::string recordPath, program, version;
    std::string backupDir;     // --backup-dir: each unit's backup a file of its own there
    std::string powerCycleCmd; // --power-cycle-cmd: run with the port's name
    bool yes = false;          // the notice answered at once
    bool json = false;         // --json: the objects on standard output
    TJsonRunInfo jsonInfo;     // each unit's "start"
};

// The exit status of the worker: 0 the shift ended (by a stop), or the
// status of a set-up fault that ends every unit alike (65, 66, 78).
int RunStationWorker(StationWorkerOptions options);
