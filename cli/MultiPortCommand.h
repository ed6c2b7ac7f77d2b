// Several readers/writers at once: one worker process per port, each the
// same zk4update-cli run that a single update is (the same frames, waits and
// step lines on its own line and controller), and a coordinator that prefixes
// their log lines with the port, draws their progress, gathers their
// power-cycle notices into one, writes the summary table and decides the
// exit status. A worker that dies takes nothing with it but its own reader.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class QCommandLineParser;

struct MultiPortOptions {
    std::vector<std::string> ports;                           // COM names or device paths as given, one worker each
    std::vector<std::pair<std::string, std::string>> portMap; // explicit COM names for every worker
    QStringList passOn;     // the options every worker gets (the settings, the image, the deployment file...)
    QString recordPath;     // the update record every worker appends to
    bool namedPorts = true; // false with --all-ports: a port without a reader/writer is no failure
    bool waitForEnter = true;
    std::string program, version;
};

// True when the command line names several ports (--port more than once,
// --ports) or asks for every port (--all-ports).
bool MultiPortWanted(const QCommandLineParser& parser);

// Reads the ports and the options to pass on from the command line; false
// with `error` set on a usage error.
bool PlanMultiPort(const QCommandLineParser& parser, const QString& recordPath, MultiPortOptions& plan, QString& error);

// Runs the batch and returns the exit status: 0 every reader/writer OK, 1 any
// NG, 2 none found.
int RunMultiPort(const MultiPortOptions& options);
