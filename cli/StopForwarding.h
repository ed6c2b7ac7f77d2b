// Stops in a run of several processes. The coordinator hears Ctrl+C and
// SIGTERM (on Windows Ctrl+C, Ctrl+Break and the console closing) and passes
// each request on to every worker through the worker's standard input, as a
// line of its own; the worker takes it as if it had come to it, and its stop
// rule decides (update/StopRule.h): before the first erase it stops and puts
// the reader/writer back, from the erase on it answers and finishes.
//
// One channel on every system, so that a request reaches each worker exactly
// once: on POSIX the workers run in process groups of their own (a Ctrl+C
// typed in the terminal reaches the coordinator alone, as does a kill of its
// process id); on Windows they share the coordinator's console, whose
// Ctrl+C and Ctrl+Break reach every process on it, and a worker leaves those
// to the coordinator (InstallStopSignals, update/os/StopSignals.h).
#pragma once

#include "StopRule.h"

#include <functional>
#include <string>
#include <string_view>

// A stop request as the line a worker reads on its standard input (with its
// line end), and back; Read is false for any other line.
std::string StopRequestLine(TStopCause cause);
bool ReadStopRequestLine(std::string_view line, TStopCause& cause);

// The coordinator's side: the requests that came in since the last look
// (the first look: every request since the program began, so that one that
// came before the workers did still reaches them).
class TStopForwarder {
  public:
    explicit TStopForwarder(TStopRequests& requests) : requests_(requests) {}
    // The lines to pass on to every worker, one per request (empty: none came).
    std::string Pending();

  private:
    TStopRequests& requests_;
    uint32_t seen_ = 0;
};

// The worker's side: its standard input read line by line on a thread of its
// own, for the whole run. A stop line becomes a request; any other line is
// the coordinator's go at the power-cycle notice.
class TWorkerInput {
  public:
    // Starts the reader, once; `requests` lives as long as the program.
    static void Start(TStopRequests& requests);
    // Null until Start.
    static TWorkerInput* Instance();

    // Waits for the next go (true) or the end of the input (false), running
    // `meanwhile` (if any) every 100 ms.
    virtual bool WaitForGo(const std::function<void()>& meanwhile) = 0;
    // The input has ended: the coordinator is gone (a station, which would
    // otherwise wait for units for ever, ends its shift).
    virtual bool Ended() = 0;

  protected:
    virtual ~TWorkerInput() = default;
};
