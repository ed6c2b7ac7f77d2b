// What the real-time command-line tests share: a simulated reader/writer on
// its own pseudo-terminal, one run of zk4update-cli to its end, the check of
// the simulated flash, and the Qt application object the processes need.
#pragma once

#include "EmbeddedFirmware.h"
#include "SimTerminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace clitest {

inline const QString kConfig = QStringLiteral(ZK4_SOURCE_DIR "/resources/zk4update.ini");

// zk4sim with the repository's demo settings; its first line names the
// pseudo-terminal. It stops when its input ends.
class Sim : public SimTerminal {
  public:
    Sim(const QStringList& args, const QString& flashOut)
        : SimTerminal(QStringLiteral(ZK4_SIM_PATH),
                      args + QStringList{QStringLiteral("--flash-out"), flashOut, QStringLiteral("--config"), kConfig}) {}
};

struct CliRun {
    int exitCode = -1; // -1: it crashed or did not end in time
    QStringList lines; // standard output
    QString errors;    // standard error
    qint64 ms = 0;     // how long it ran
};

// Runs the command line with --yes to its end; `config` is the settings
// file it is given.
inline CliRun RunCli(const QStringList& args, const QString& config = kConfig, int timeoutMs = 240000) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZK4_CLI_PATH),
            args + QStringList{QStringLiteral("--yes"), QStringLiteral("--config"), config});
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        return r;
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The simulated flash holds the built-in image; the top 16 KB is left alone
// by an update.
inline bool FlashHoldsImage(const QString& flashFile) {
    QFile f(flashFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray flash = f.readAll();
    return flash.size() == 262144 &&
           std::equal(flash.begin(), flash.begin() + 0x3C000, reinterpret_cast<const char*>(EmbeddedFirmwareData()));
}

// The application object QProcess needs, made once per test program.
inline void MakeApp() {
    static int argc = 1;
    static char arg0[] = "cli_tests";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace clitest
