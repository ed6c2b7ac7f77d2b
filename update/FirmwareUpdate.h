// The firmware update: one pass from the link preparation through erase,
// write and CRC check to the bit-rate restore, the ROM version and the OK/NG
// result.
#pragma once

#include "Backup.h"
#include "MainWindowCore.h"
#include "PortsPeople.h"
#include "StopRule.h"
#include "UpdatePeople.h"

#include <string>

// How the last run ended, for the update record and the command line's
// summary: which reader/writer, which firmware before and after, which step
// said NG and how long it took.
struct TUpdateOutcome {
    bool ran = false; // false: no run since the last reset (or only the no-image guard line)
    bool ok = false;
    std::string failedStep; // the step that ended the run NG; empty after OK
    std::string port;       // the port as the person named it (its COM name, or the device path given)
    int32_t bitRate = 0;    // the reader/writer's bit rate when the run began
    std::string romBefore;  // the ROM version known when the run began
    std::string romAfter;   // the ROM version read after the write; empty when none was read
    uint32_t durationMs = 0;
    std::string backupFile; // the file that holds the firmware from before the erase; empty without one
    std::string readBack;   // "OK" or "NG" when the written units were read back; empty when they were not
    // The device already held the image: nothing was erased or written.
    bool same = false;
    std::string logFile; // the run's log file; empty without one
};

// The run's result in one word, as the update record, the log file's name and
// the summary of several runs give it: "OK", "NG", or "same" for an OK run
// that found the image already in place.
std::string UpdateResultText(const TUpdateOutcome& o);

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

// The step line of the log: the name padded with blanks to 14 columns (a
// full-width character counts two), then " : OK" or " : NG".
std::string StepLine(const std::string& name, bool ok);
// Display columns of a UTF-8 text: ASCII and half-width katakana one each,
// everything else two.
int DisplayColumns(const std::string& utf8);

void RunFirmwareUpdate(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people);

// The update button: without a connection it shows the connection error;
// otherwise it runs the update.
void TB_WriteClick(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people);
