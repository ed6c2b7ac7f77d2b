// zk4sim: a simulated ZK4 reader/writer (firmware, interface board and the
// microcontroller's boot program) on a pseudo-terminal, in real time. The
// first line of output is the terminal's device path; the simulator runs
// until a signal stops it (SIGINT, SIGTERM, SIGHUP) or its standard input
// closes (unless --keep-running), and says on standard error why it ends.
// With --units it plays a fixture's line of units (UnitLine.h).
#include "PtyLine.h"
#include "UnitLine.h"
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

    std::vector<uint8_t> flashIn;
    if (setup.flashIn) {
        const size_t size = SimFlash::OfSize(setup.userAreaSize).bytes.size();
        std::ifstream f(*setup.flashIn, std::ios::binary);
        if (!f) return Usage("cannot read --flash-in " + *setup.flashIn);
        const std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (f.bad()) return Usage("cannot read --flash-in " + *setup.flashIn);
        if (content.size() != size)
            return Usage("--flash-in must be " + std::to_string(size) + " bytes, not " + std::to_string(content.size()));
        flashIn.assign(content.begin(), content.end());
    }

    SimEventLoop loop;
    PtyLine line{loop, setup.baud};
    std::string error;
    if (!line.Open(error)) {
        std::fprintf(stderr, "zk4sim: %s\n", error.c_str());
        return 1;
    }
    // The unit on the fixture (one that stays, unless --units).
    UnitLine units(line, loop, rw, setup.boot, setup.line, setup.userAreaSize);
    units.say = [](const std::string& text) { std::fprintf(stderr, "zk4sim: %s\n", text.c_str()); };
    units.prepare = [&setup](SimReaderWriter& readerWriter) {
        readerWriter.silentAll = setup.silent;
        if (setup.refuseProgramMode) readerWriter.SetFault(SimRwCommand::ProgramMode, {SimRwFaultKind::Refuse});
    };
    line.SilentAfter(size_t(setup.silentAfter));
    line.LateAfter(size_t(setup.lateAfter), setup.lateMs);
    line.GarbleAfter(size_t(setup.garbleAfter));
    line.SetLineRate(setup.lineRate);
    line.SetAdapterLatencyMs(setup.latencyMs);
    if (!setup.link.empty() && ::symlink(line.SlavePath().c_str(), setup.link.c_str()) != 0)
        return Usage("--link " + setup.link + ": " + std::strerror(errno));
    if (!setup.link.empty() && setup.unplug)
        units.onPresence = [&](bool present) {
            if (present)
                (void)!::symlink(line.SlavePath().c_str(), setup.link.c_str());
            else
                ::unlink(setup.link.c_str());
        };
    units.Start(setup.flashIn ? &flashIn : nullptr);

    const std::string flashOut = setup.flashOut;
    auto writeFlash = [&] {
        if (flashOut.empty()) return;
        std::ofstream f(flashOut, std::ios::binary | std::ios::trunc);
        const SimFlash& flash = units.Flash();
        if (f) f.write(reinterpret_cast<const char*>(flash.bytes.data()), std::streamsize(flash.bytes.size()));
    };
    units.onReset = writeFlash;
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
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) ::sigaction(signal, &action, nullptr);
        loop.Watch(signalPipe[0], [&] {
            char c = 0;
            if (::read(signalPipe[0], &c, 1) != 1) return;
            // SIGUSR1: the fixture switches the unit's power off and on.
            if (c == SIGUSR1) return units.PowerCycle();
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
    if (!setup.link.empty()) ::unlink(setup.link.c_str());
    return rc;
}
