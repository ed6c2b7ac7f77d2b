// zk4sim: a simulated ZK4 reader/writer (firmware, interface board and the
// microcontroller's boot program) on a pseudo-terminal, in real time. The
// first line of output is the terminal's device path; the simulator runs
// until it is stopped or its standard input closes.
#include "PtyLine.h"
#include "SimBootRx.h"
#include "SimReaderWriter.h"
#include "Zk4simOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

int Usage(const QString& text) {
    std::fprintf(stderr, "zk4sim: %s\n", qPrintable(text));
    return 64;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zk4sim"));
    Zk4simSetup setup;
    if (const QString error = ReadZk4simOptions(QCoreApplication::arguments(), setup); !error.isEmpty())
        return Usage(error);
    const SimReaderWriterConfig& rw = setup.rw;

    SimFlash flash;
    if (setup.flashIn) {
        QFile f(*setup.flashIn);
        if (!f.open(QIODevice::ReadOnly)) return Usage(QStringLiteral("cannot read --flash-in ") + f.fileName());
        const QByteArray content = f.readAll();
        if (size_t(content.size()) != flash.bytes.size())
            return Usage(
                QStringLiteral("--flash-in must be %1 bytes, not %2").arg(flash.bytes.size()).arg(content.size()));
        std::copy(content.begin(), content.end(), flash.bytes.begin());
    } else if (!rw.bootAtPowerOn) {
        flash.FillOldFirmware(rw.romVersion);
    }

    PtyLine line{setup.baud};
    std::string error;
    if (!line.Open(error)) {
        std::fprintf(stderr, "zk4sim: %s\n", error.c_str());
        return 1;
    }
    SimBootRx bootProgram(line, flash, setup.boot);
    SimReaderWriter readerWriter(line, rw, &flash, &bootProgram);
    readerWriter.silentAll = setup.silent;
    if (setup.refuseProgramMode) readerWriter.SetFault(SimRwCommand::ProgramMode, {SimRwFaultKind::Refuse});
    line.SilentAfter(size_t(setup.silentAfter));
    line.LateAfter(size_t(setup.lateAfter), setup.lateMs);
    line.GarbleAfter(size_t(setup.garbleAfter));
    line.AttachDevice(&readerWriter);
    line.SetLineRate(setup.lineRate);
    line.SetAdapterLatencyMs(setup.latencyMs);

    const QString flashOut = setup.flashOut;
    auto writeFlash = [&] {
        if (flashOut.isEmpty()) return;
        QFile f(flashOut);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(flash.bytes.data()), qint64(flash.bytes.size()));
    };
    auto firmwareReset = bootProgram.onReset;
    bootProgram.onReset = [&, firmwareReset] {
        writeFlash();
        if (firmwareReset) firmwareReset();
    };
    if (setup.vanishAfter > 0)
        line.onHostBytes = [&](size_t total) {
            if (total >= setup.vanishAfter) {
                line.Vanish();
                std::fprintf(stderr, "zk4sim: the reader/writer vanished after %zu bytes\n", total);
            }
        };

    std::printf("%s\n", line.SlavePath().c_str());
    std::fflush(stdout);

    // Stop on SIGINT/SIGTERM or when standard input closes.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
        if (r <= 0) QCoreApplication::quit();
    });
    const int rc = app.exec();
    writeFlash();
    return rc;
}
