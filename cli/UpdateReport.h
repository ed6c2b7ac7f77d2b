// What an update of the command line leaves behind besides its log: a row
// of the update record, with --json the objects that follow the run, and, in
// a worker among several, the events that the coordinator turns into
// progress lines, one power-cycle notice and the summary table.
#pragma once

#include "UpdateCommand.h"
#include "WorkerChannel.h"

#include <memory>
#include <string>

class UpdateReport : public IUpdateRecordSink {
  public:
    struct Options {
        std::string recordPath; // the update record's file
        std::string program; // the program's name and version for the record
        std::string version;
        std::string imagePath; // empty: the built-in image
        bool worker = false;   // started by the coordinator with --worker
        IRunEvents* events = nullptr; // --json: hears the steps, the gauge, the notice and the record
    };
    explicit UpdateReport(Options options);

    // Hooks the report into the update command (its start and end, and in a
    // worker the power-cycle notice).
    void Attach(UpdateCommandOptions& update);
    // The progress displays to hand to the update command.
    TerminalProgress& Progress() { return *progress_; }

    // The update has ended: its row, and in a worker its result.
    void UpdateEnded(const TUpdateState& state) override;
    // In a worker: the coordinator hears each step, to name it should the
    // worker die there.
    void StepStarted(const std::string& step, int32_t failCode) override;
    void StepEnded(const std::string& step, bool ok) override;

  private:
    void Started(CliSession& session);

    Options options_;
    CliSession* session_ = nullptr;
    std::string image_;
    std::unique_ptr<TerminalProgress> progress_;
    WorkerNotice notice_;
};
