// The start-up connection and the update, as the desktop program runs them
// from its first show and its update button.
#pragma once

#include "Backup.h"
#include "TerminalPeople.h"

#include <functional>

class CliSession;

struct UpdateCommandOptions {
    TerminalPortDialog::Choice port;
    std::string imagePath; // loaded as a drop on the window, before the connection
    bool waitForEnter = true;
    // The notice to show instead of the prompt (a worker among several), what
    // to do as the update starts, and the update record.
    IPowerCycleNotice* notice = nullptr;
    std::function<void(CliSession&)> started;
    IUpdateRecordSink* record = nullptr;
    TUpdateOptions flash; // backup, read-only run, read-back
    IRunEvents* events = nullptr; // --json: the run's start, its reader/writer, its end
};

// Exit status of the command line, after the sysexits convention above 63,
// so that a production line tells a set-up fault from a device that said NG.
constexpr int ExitOk = 0;
constexpr int ExitNg = 1;               // the update ended NG on the reader/writer
constexpr int ExitNoReaderWriter = 2;   // no usable reader/writer was found
constexpr int ExitUsage = 64;           // EX_USAGE: the command line is wrong
constexpr int ExitImageRefused = 65;    // EX_DATAERR: the image file's content is refused
constexpr int ExitImageUnreadable = 66; // EX_NOINPUT: the image file cannot be read
constexpr int ExitCantCreate = 73;      // EX_CANTCREAT: the backup or read-out file exists already
constexpr int ExitPortInUse = 75;       // EX_TEMPFAIL: another update owns the port; try again later
constexpr int ExitConfig = 78;          // EX_CONFIG: the deployment settings file is missing or invalid
// A run stopped by Ctrl+C (130) or SIGTERM (143) before anything was erased,
// as a shell reports a program those signals ended (StopExitStatus).
constexpr int ExitInterrupted = 130;
constexpr int ExitTerminated = 143;
// EX_CONFIG as well: the port's lock cannot be taken (the lock folder is
// missing or not writable for this user). Not 75: trying again changes
// nothing until someone mends the machine's set-up, and a production line
// that retries on 75 would retry for ever.
constexpr int ExitPortLockFailed = ExitConfig;

class UpdateCommand {
  public:
    explicit UpdateCommand(UpdateCommandOptions options) : options_(std::move(options)) {}
    int Run(CliSession& session, TerminalProgress& progress);

  private:
    // The run up to its exit status; `reason` says why it was not OK.
    int RunToEnd(CliSession& session, TerminalProgress& progress, TUpdateState& update, bool& ran,
                 std::string& reason);

    UpdateCommandOptions options_;
};
