// The exit status of a run of several ports, by what a production line must
// do next, in this order:
//   1    a reader/writer's update failed (an NG of its own, not a stop): it
//        needs attention, perhaps writing again;
//   143  else one was stopped by SIGTERM, 130 by SIGINT (Ctrl+C): the stopped
//        ones still hold their old firmware and can simply be run again;
//   2    else none was found;
//   0    else every one found is OK (or held the image already).
#pragma once

#include <vector>

enum class TPortEnd {
    Ok,          // OK, or "same"
    Failed,      // NG of its own: a step, a crash, a refusal, a named port with nothing on it
    Interrupted, // stopped by SIGINT before its erase
    Terminated,  // stopped by SIGTERM before its erase
    NotFound,    // nothing answered there (--all-ports)
};

int BatchExitStatus(const std::vector<TPortEnd>& ends);
