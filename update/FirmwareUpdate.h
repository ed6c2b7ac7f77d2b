// The firmware update: one pass from the link preparation through erase,
// write and CRC check to the bit-rate restore, the ROM version and the OK/NG
// result.
#pragma once

#include "Backup.h"
#include "MainWindowCore.h"
#include "PortsPeople.h"
#include "StepLine.h"
#include "StopRule.h"
#include "UpdateEstimate.h"
#include "UpdateOutcome.h"
#include "UpdatePeople.h"

#include <string>

// Update state the main window keeps between runs.
struct TUpdateState {
    int32_t FailCode = 0; // 0 none, 1 ID check, 2 erase, 3 write, 4 verify, 6 interface-board restore,
                          // 7 backup, 8 read-back (Backup.h)
    int32_t SavedBaudRate = 0;
    int32_t SavedOpMode1 = 0;
    TUpdateOutcome Outcome;
    TUpdateOptions Options; // backup, read-only run, read-back
};

struct TUpdatePeople {
    IResultDialog* result = nullptr;
    IPowerCycleNotice* notice = nullptr;
    ISoundPlayer* sounds = nullptr;
    IMainWindowState* window = nullptr;
    IUpdateCommands* commands = nullptr;
    IScanProgress* scan = nullptr;
    IUpdateRecordSink* record = nullptr;
    // Where the run may stop when a person asks it to (also the controller's
    // Stop, which the link's waits ask); null: nothing stops a run.
    TStopRule* stop = nullptr;
    // Hears the run's plan and its steps, for a display of the whole
    // update's progress and the time left; null: nobody.
    TUpdateEstimate* estimate = nullptr;
};

// Waits of the sequence, in milliseconds.
constexpr uint32_t ReopenSettleMs = 4000;     // after the port is reopened at a new bit rate
constexpr uint32_t IfbRestartSettleMs = 500;  // after the interface board's restart before the write
constexpr uint32_t BootConnectDelayMs = 400;  // before the boot-mode connection
constexpr uint32_t PowerCycleSettleMs = 2000; // after the power-cycle notice
constexpr uint32_t RescanPauseMs = 1000;      // around the rescan of the interface-board restore

// The forced line after the boot connection failed behind a reader/writer
// that had refused program mode: the deployment's guard code is the likely
// cause.
extern const char* const ProgramModeRefusedLine;

void RunFirmwareUpdate(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people);

// The update button: without a connection it shows the connection error;
// otherwise it runs the update.
void TB_WriteClick(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people);
