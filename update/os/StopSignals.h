// The operating system's signals (POSIX) and console events (Windows) as an
// update meets them on an ordinary day:
// - SIGPIPE is ignored: a write to a pipe whose reader has gone (| head, a
//   pager quit early, a tee that died) fails and is dropped, instead of
//   ending the program in the middle of an update;
// - SIGHUP is ignored: a terminal or SSH session that closes ends no update;
// - SIGINT and SIGTERM become requests (TStopRequests); where the run may
//   stop, the update decides (StopRule.h).
// On Windows Ctrl+C and Ctrl+Break become Interrupt requests; closing the
// console, a logoff and a shutdown a Terminate request, and the handler then
// holds the process until the program ends or Windows ends it (a few seconds
// after its console closed: there an update cannot outlive its console).
#pragma once

#include "StopRule.h"

// Once, early in main; `requests` lives as long as the program.
void InstallStopSignals(TStopRequests& requests);

// A worker of a multi-port run: on Windows its console's Ctrl+C and
// Ctrl+Break are left to the coordinator, which shares the console and
// passes every request on once (cli/StopForwarding.h); the console closing
// still becomes a Terminate request here too. POSIX: nothing changes (the
// worker runs in a process group of its own, so only a signal sent to it
// alone reaches it).
void LeaveConsoleStopsToCoordinator();
