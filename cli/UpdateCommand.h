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
};

// Exit status of the command line.
constexpr int ExitOk = 0;
constexpr int ExitNg = 1;
constexpr int ExitNoReaderWriter = 2;
constexpr int ExitUsage = 64;

class UpdateCommand {
  public:
    explicit UpdateCommand(UpdateCommandOptions options) : options_(std::move(options)) {}
    int Run(CliSession& session, TerminalProgress& progress);

  private:
    UpdateCommandOptions options_;
};
