// Several readers/writers at once: one worker process per port, each the
// same zk4update-cli run that a single update is (the same frames, waits and
// step lines on its own line and controller), and a coordinator that prefixes
// their log lines with the port, draws their progress, gathers their
// power-cycle notices into one, writes the summary table and decides the
// exit status. A worker that dies takes nothing with it but its own reader.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TCommandLine;
class TStopRequests;

struct MultiPortOptions {
    std::vector<std::string> ports;                           // COM names or device paths as given, one worker each
    std::vector<std::pair<std::string, std::string>> portMap; // explicit COM names for every worker
    std::vector<std::string> passOn; // the options every worker gets (the settings, the image, the deployment file...)
    std::string recordPath;          // the update record every worker appends to
    bool namedPorts = true; // false with --all-ports: a port without a reader/writer is no failure
    bool waitForEnter = true;
    // --json: the workers' objects on standard output, each with its port,
    // and the summary's; every human line on standard error.
    bool json = false;
    std::string program, version; // for the record
    std::string executable;       // the program the workers run (this one)
    // Ctrl+C and SIGTERM as this process hears them, passed on to every
    // worker (StopForwarding.h); null: none are.
    TStopRequests* stops = nullptr;
};

// True when the command line names several ports (--port more than once,
// --ports) or asks for every port (--all-ports).
bool MultiPortWanted(const TCommandLine& parser);

// Reads the ports and the options to pass on from the command line; false
// with `error` set on a usage error.
bool PlanMultiPort(const TCommandLine& parser, const std::string& recordPath, MultiPortOptions& plan,
                   std::string& error);

// Runs the batch and returns the exit status (BatchStatus.h): 1 any NG of its
// own, else 143/130 any stopped, else 2 none found, else 0.
int RunMultiPort(const MultiPortOptions& options);
