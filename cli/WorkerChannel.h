// What a worker (one zk4update-cli run among several, started by the
// coordinator with --worker) tells the coordinator besides its log: events on
// standard error, one line each, that a person never sees. Its log still goes
// to standard output line by line, and its messages to standard error as
// plain text.
#pragma once

#include "TerminalPeople.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace WorkerEvent {
// Kinds, the first field of an event.
inline constexpr const char* Progress = "progress"; // step, its gauge, the whole update %, ms left (-1: none)
inline constexpr const char* Notice = "notice";     // caption, label 1, label 2; answered by a line on standard input
inline constexpr const char* Started = "started";   // port, model, ROM version, bit rate, image, image CRC
inline constexpr const char* Ended = "ended";       // OK/NG/same, FailCode, failed step, ROM version after, ms, record error
inline constexpr const char* Step = "step";         // the step begun, the FailCode it sets should it fail

// One event line (with its line end): a marker, then the fields separated by
// tabs, with backslash, tab and line breaks inside a field escaped.
std::string Encode(const std::vector<std::string>& fields);
// False when the line (without its line end) is not an event.
bool Decode(std::string_view line, std::vector<std::string>& fields);
} // namespace WorkerEvent

// Writes an event to standard error at once.
void EmitWorkerEvent(const std::vector<std::string>& fields, std::FILE* err = stderr);

// The progress displays of a worker: what its live line would show (the
// step, its gauge, the whole update's percentage, the time left), sent as an
// event whenever that changes.
class WorkerProgress : public TerminalProgress {
  public:
    explicit WorkerProgress(std::FILE* err = stderr) : TerminalProgress(nullptr), err_(err) {}

  protected:
    void Changed() override;

  private:
    std::FILE* err_;
    std::vector<std::string> sent_;
};

// The power-cycle notice of a worker: the coordinator gathers the notices of
// every reader/writer, shows one, and answers each with a line.
class WorkerNotice : public IPowerCycleNotice {
  public:
    explicit WorkerNotice(std::FILE* err = stderr) : err_(err) {}
    void Show(const std::string& caption, const std::string& label1, const std::string& label2) override;
    // Runs while the notice waits for the coordinator's go.
    std::function<void()> meanwhile;
    // Hears the notice shown and answered (--json); null: nobody.
    IRunEvents* events = nullptr;

  private:
    std::FILE* err_;
};
