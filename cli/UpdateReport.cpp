/*
 * Turns the course of one command-line update into what stays after it: a row in the record file,
 * event lines for a coordinator when the run is a worker, and calls to the run's event listener
 * when there is one. Attach puts pointers to the object into the update options, so it has to come
 * before UpdateCommand copies them, and the object has to outlive that command. Started stores the
 * session that UpdateEnded later needs for the row.
 */
#include "UpdateReport.h"

#include "CliSession.h"
#include "ConsoleWrite.h"
#include "EmbeddedFirmware.h"
#include "FirmwareUpdate.h"
#include "ImageCrc.h"
#include "UpdateRecord.h"
#include "UpdateRecordFileOs.h"

#include <cstdio>

// image_ reads options_.imagePath, since the parameter has been moved from by then; that holds
// only while options_ is declared before image_ in the class.
UpdateReport::UpdateReport(Options options)
    : options_(std::move(options)), image_(RecordImageName(options_.imagePath, EmbeddedFirmwareIsDemo())) {
    if (options_.worker)
        progress_ = std::make_unique<WorkerProgress>();
    else
        progress_ = std::make_unique<TerminalProgress>(ConsoleLiveTerminal(!options_.events));
    progress_->SetEvents(options_.events);
    notice_.events = options_.events;
}

void UpdateReport::Attach(UpdateCommandOptions& update) {
    if (options_.worker) update.notice = &notice_;
    update.started = [this](CliSession& s) { Started(s); };
    update.record = this;
    update.events = options_.events;
}

void UpdateReport::Started(CliSession& session) {
    session_ = &session;
    if (!options_.worker) return;
    if (TStopRule* stop = session.Stop()) notice_.meanwhile = [stop] { stop->StopNow(); };
    TFlashWrRXCont& c = session.Cont();
    char crc[8];
    // Masked to 16 bits, the CRC fills four digits, so 0x1A becomes 001A and fits the buffer with
    // its end mark.
    std::snprintf(crc, sizeof crc, "%04X", unsigned(ImageCrc(c) & 0xFFFFu));
    EmitWorkerEvent({WorkerEvent::Started, c.CommX1.Port, c.RewriteMode ? std::string() : c.ModelName,
                     c.RewriteMode ? std::string() : c.RomVersion, std::to_string(c.Settings.BaudRate), image_, crc});
}

void UpdateReport::StepStarted(const std::string& step, int32_t failCode) {
    if (options_.worker) EmitWorkerEvent({WorkerEvent::Step, step, std::to_string(failCode)});
    if (options_.events) options_.events->StepStarted(step);
}

void UpdateReport::StepEnded(const std::string& step, bool ok) {
    if (options_.events) options_.events->StepEnded(step, ok);
}

void UpdateReport::UpdateEnded(const TUpdateState& state) {
    if (!session_ || !state.Outcome.ran) return;
    TUpdateRecord record = RecordOfUpdate(session_->Window(), state, image_);
    record.finishedAt = RecordTimestampNow();
    record.program = options_.program;
    record.version = options_.version;
    std::string error;
    if (!AppendRecordRow(options_.recordPath, record, error)) {
        // An empty error is how success reads in RecordWritten and the Ended event below, so a
        // failure without a text gets one.
        if (error.empty()) error = "unknown error";
        // The log's last lines say so; the exit status stays the reader/writer's result.
        session_->Window().AddLog(RecordMissingLine(options_.recordPath, error), true);
        ConsoleFlushOut();
        ConsoleWrite(stderr, "zk4update-cli: the update record could not be written: " + error + "\n");
    }
    if (options_.events) options_.events->RecordWritten(options_.recordPath, error);
    if (!options_.worker) return;
    const TUpdateOutcome& o = state.Outcome;
    EmitWorkerEvent({WorkerEvent::Ended, UpdateResultText(o), std::to_string(state.FailCode), o.failedStep, o.romAfter,
                     std::to_string(o.durationMs), error});
}
