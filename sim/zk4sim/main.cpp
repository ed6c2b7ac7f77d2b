// zk4sim: a simulated ZK4 reader/writer (firmware, interface board and the
// microcontroller's boot program) on a pseudo-terminal, in real time. The
// first line of output is the terminal's device path; the simulator runs
// until a signal stops it (SIGINT, SIGTERM, SIGHUP) or its standard input
// closes (unless --keep-running), and says on standard error why it ends.
#include "PtyLine.h"
#include "SimBootRx.h"
#include "SimEventLoop.h"
#include "SimReaderWriter.h"
#include "Zk4simOptions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
// The signal's number travels through the pipe, so that the loop can name it.
void OnSignal(int signal) {
    const char c = char(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

int Usage(const std::string& text) {
    std::fprintf(stderr, "zk4sim: %s\n", text.c_str());
    return 64;
}
} // namespace

int main(int argc, char* argv[]) {
    Zk4simSetup setup;
    if (const std::string error = ReadZk4simOptions(std::vector<std::string>(argv, argv + argc), setup);
        !error.empty())
        return Usage(error);
    const SimReaderWriterConfig& rw = setup.rw;

    SimFlash flash = SimFlash::OfSize(setup.userAreaSize);
    if (setup.flashIn) {
        std::ifstream f(*setup.flashIn, std::ios::binary);
        if (!f) return Usage("cannot read --flash-in " + *setup.flashIn);
        const std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (f.bad()) return Usage("cannot read --flash-in " + *setup.flashIn);
        if (content.size() != flash.bytes.size())
            return Usage("--flash-in must be " + std::to_string(flash.bytes.size()) + " bytes, not " +
                         std::to_string(content.size()));
        std::copy(content.begin(), content.end(), flash.bytes.begin());
    } else if (!rw.bootAtPowerOn) {
        flash.FillOldFirmware(rw.romVersion);
    }

    SimEventLoop loop;
    PtyLine line{loop, setup.baud};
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

    const std::string flashOut = setup.flashOut;
    auto writeFlash = [&] {
        if (flashOut.empty()) return;
        std::ofstream f(flashOut, std::ios::binary | std::ios::trunc);
        if (f) f.write(reinterpret_cast<const char*>(flash.bytes.data()), std::streamsize(flash.bytes.size()));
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

    // Stop on SIGINT, SIGTERM or SIGHUP, and when standard input closes
    // (unless told to keep running): saying which, since a simulator that
    // vanishes unannounced leaves a test or a script guessing.
    if (::pipe(signalPipe) == 0) {
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
        loop.Watch(signalPipe[0], [&] {
            char c = 0;
            if (::read(signalPipe[0], &c, 1) != 1) return;
            std::fprintf(stderr, "zk4sim: quitting on %s\n", SignalName(c));
            loop.Quit(0);
        });
    }
    if (!setup.keepRunning)
        loop.Watch(STDIN_FILENO, [&] {
            char buf[256];
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r > 0 || (r < 0 && (errno == EINTR || errno == EAGAIN))) return;
            if (r == 0)
                std::fprintf(stderr, "zk4sim: quitting: standard input closed (--keep-running keeps it running)\n");
            else
                std::fprintf(stderr, "zk4sim: quitting: standard input cannot be read (%s)\n", std::strerror(errno));
            loop.Quit(0);
        });
    const int rc = loop.Run();
    writeFlash();
    return rc;
}
