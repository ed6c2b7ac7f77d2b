// zk4update-cli --json: the run as JSON Lines on standard output, one object
// per line, for a production line's controller. Every object has "event",
// "time" (UTC, milliseconds) and "port"; docs/json-events.md lists every
// event and field. The objects are made with nlohmann-json, so that a text
// from a device or a file name can never break a line.
#pragma once

#include "RunEvents.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TJson = nlohmann::ordered_json;

// "2026-12-15T10:30:00.123Z".
std::string UtcTimeText(std::chrono::system_clock::time_point t);

// One object as one line with its line end: UTF-8 kept as it is (Japanese
// stays readable), control characters escaped, bytes that are no UTF-8
// replaced by U+FFFD rather than refused.
std::string JsonLine(const TJson& object);

// What the run was asked to do, for its "start" object.
struct TJsonRunInfo {
    std::string tool, version;
    bool readOnly = false;  // --read
    std::string port;       // as named on the command line; empty: looked for (--auto-check)
    std::string imageFile;  // empty: the built-in image
    std::string cpu, romSize;
    bool rewrite = false, autoCheck = false, skipSame = false, verifyReadback = false, init = false;
    std::string backupFile, readFile, logDir; // empty: not asked for
    std::string recordFile;                   // the update record's file
};

class TJsonRunEvents : public IRunEvents {
  public:
    using Writer = std::function<void(const std::string& line)>;
    // `write` gets each object as one whole line.
    TJsonRunEvents(TJsonRunInfo info, Writer write);

    // The progress objects of one step come at most once in this time.
    static constexpr uint32_t ProgressIntervalMs = 250;
    // What spaces the progress objects (the run's Clock) and what "time"
    // says; the system's steady and wall clocks unless set.
    std::function<uint32_t()> ticks;
    std::function<std::chrono::system_clock::time_point()> now;

    void RunStarted(TFlashWrRXCont& c) override;
    void Found(TFlashWrRXCont& c) override;
    void StepStarted(const std::string& step) override;
    void StepEnded(const std::string& step, bool ok) override;
    void Gauge(int percent) override;
    void NoticeShown(const std::string& caption, const std::string& line1, const std::string& line2) override;
    void NoticeAnswered(const std::string& by) override;
    void RecordWritten(const std::string& file, const std::string& error) override;
    void RunEnded(int exitStatus, const std::string& reason, const TUpdateState* update) override;

  private:
    void Emit(const char* event, const TJson& fields);
    void Start(TFlashWrRXCont* c);
    void Progress(int percent);
    uint32_t Ticks() const;

    TJsonRunInfo info_;
    Writer write_;
    std::string port_;
    bool started_ = false, ended_ = false;
    std::string step_;
    int percent_ = 0;
    bool sentForStep_ = false;
    uint32_t sentAt_ = 0;
    TJson notice_;
    bool recordTold_ = false;
    std::string recordFile_, recordError_;
};

// --- several ports: what the coordinator writes -------------------------------

// A worker's object with the port it belongs to; false when `line` is no
// JSON object (nothing to pass on). `isResult`: it is the worker's "result".
bool JsonLineForPort(std::string_view line, const std::string& port, std::string& out, bool& isResult);

// The "result" of a worker that could not write its own (it never started,
// crashed, or ended without one); a negative `exitStatus` is none (null).
// `recordFile`: the file its row went to, written by the coordinator (empty:
// none); `recordError`: why that row could not be written (empty: it was).
std::string JsonLostWorkerLine(const std::string& port, const std::string& reason, int exitStatus,
                               const std::string& failedStep, std::chrono::system_clock::time_point t,
                               const std::string& recordFile = "", const std::string& recordError = "");

struct TJsonBatchRow {
    std::string port, model, romBefore, romAfter;
    std::string result;     // "OK", "NG", "same" or "not_found"
    std::string failedStep; // empty: none
    double seconds = 0;
    bool erased = false; // its update reached the erase
};

// The batch's "summary": one row per port, the counts, the exit status.
std::string JsonSummaryLine(const std::vector<TJsonBatchRow>& rows, int exitStatus,
                            std::chrono::system_clock::time_point t);
