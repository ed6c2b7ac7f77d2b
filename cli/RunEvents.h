// What a program that drives zk4update-cli hears of a run besides its log
// (--json): the moments of one update or read-out, from its start to its
// exit status. The update command, its progress displays, its notice and
// its record call these; TJsonRunEvents (JsonEvents.h) writes them out.
#pragma once

#include <cstdint>
#include <string>

class TFlashWrRXCont;
struct TUpdateState;

// Why a run ended other than OK, in one stable word.
namespace RunEndReason {
inline constexpr const char* StepFailed = "step_failed";          // a step of the update said NG
inline constexpr const char* Stopped = "stopped";                 // Ctrl+C, SIGTERM (exit 130, 143)
inline constexpr const char* NotFound = "not_found";              // no reader/writer answered
inline constexpr const char* UnsupportedModel = "unsupported_model";
inline constexpr const char* FirmwareNotRunning = "firmware_not_running"; // only the interface board answered
inline constexpr const char* PortInUse = "port_in_use";           // another update owns the port (75)
inline constexpr const char* PortLockFailed = "port_lock_failed"; // the port's lock cannot be taken (78)
inline constexpr const char* ImageRefused = "image_refused";      // 65
inline constexpr const char* ImageUnreadable = "image_unreadable"; // 66
inline constexpr const char* FileExists = "file_exists";          // the --backup or --read file (73)
inline constexpr const char* ConfigInvalid = "config_invalid";    // the deployment settings file (78)
// Several ports: a worker that could not tell its own end.
inline constexpr const char* WorkerNotStarted = "worker_not_started";
inline constexpr const char* WorkerCrashed = "worker_crashed";
inline constexpr const char* WorkerEnded = "worker_ended"; // ended without a result of its own
} // namespace RunEndReason

class IRunEvents {
  public:
    virtual ~IRunEvents() = default;
    // The image is loaded and no port has been touched: the run begins.
    virtual void RunStarted(TFlashWrRXCont& c) = 0;
    // The start-up connection found the reader/writer (in re-write mode, the
    // line to its boot program).
    virtual void Found(TFlashWrRXCont& c) = 0;
    // A step of the update began, or its line went to the log.
    virtual void StepStarted(const std::string& step) = 0;
    virtual void StepEnded(const std::string& step, bool ok) = 0;
    // The gauge of the step under way moved.
    virtual void Gauge(int percent) = 0;
    // The power-cycle notice is shown, and how it was answered: "enter" (a
    // line on standard input), "end_of_input", "yes" (--yes), "batch" (the
    // coordinator of several ports gave the go).
    virtual void NoticeShown(const std::string& caption, const std::string& line1, const std::string& line2) = 0;
    virtual void NoticeAnswered(const std::string& by) = 0;
    // The update record's row went to `file`, or did not (`error`).
    virtual void RecordWritten(const std::string& file, const std::string& error) = 0;
    // The run ends with this exit status. `reason` is empty after OK;
    // `update` is null when no update or read-out began.
    virtual void RunEnded(int exitStatus, const std::string& reason, const TUpdateState* update) = 0;
};
