// A whole update in real time over a pseudo-terminal, against zk4sim with
// --line-rate (every byte takes its wire time), through the system's serial
// backend without Qt (termios and the OS clock) and, where Qt is built,
// through QSerialPort and Qt's clock. For each it prints the wall time of
// the update, its ratio to the floor, and the processor time the tool used
// as a share of one core.
//
// The floor is the same update in virtual time (the core against the same
// device models with the line's transmission time modelled), measured in the
// same run: what a tool that lost no time at all would take.
//
//   zk4bench_realtime [--backend os|qt|both] [--image-kib 256] [--ifb]
//
// A full image takes about two minutes per backend; --image-kib 16 gives a
// quick look (every fixed wait of the update is still there).
#include "BenchSim.h"
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "OsClock.h"
#include "PosixSerialBackend.h"
#include "UpdateRig.h"

#ifdef ZK4_BENCH_WITH_QT
#include "QtClock.h"
#include "QtSerialBackend.h"
#include <QCoreApplication>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using bench::Sim;
using bench::StartSim;
using bench::StopSim;

struct Options {
    bool os = true, qt = true, ifb = false;
    size_t imageKib = 256;
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The one port the tool is offered: the simulator's terminal as COM9.
class OnePort : public IComPortSource {
  public:
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        return std::make_unique<std::vector<COMPPORT_NMAE>>(std::vector<COMPPORT_NMAE>{{"COM9", "zk4sim"}});
    }
};

// The people of an update, as the rig's recorders; nobody power-cycles the
// reader/writer at the notice (zk4sim restarts it itself, as with --yes).
struct People {
    RecordingLogPane pane;
    RecordingMessages boxes;
    RecordingProgress progress;
    RecordingScan scan;
    ScriptedPortDialog dialog;
    RecordingCommands commands;
    RecordingResult result;
    RecordingNotice notice;
    RecordingSounds sounds;
    RecordingWindow window;
    TUpdatePeople Update() { return {&result, &notice, &sounds, &window, &commands, &scan}; }
};

struct Measured {
    std::string result;
    double wallS = 0, cpuS = 0;
};

// Start-up and update on a controller built on `clock` and `backend`.
Measured RunUpdate(Clock& clock, std::unique_ptr<ComBackend> backend, size_t imageBytes) {
    People p;
    TMainState state;
    TUpdateState update;
    TFlashWrRXCont cont(clock, std::move(backend), &p.pane, &p.boxes, state.Settings);
    cont.Progress = &p.progress;
    cont.Deployment = {"123456789", "ZK4-DEMO-IDCODEA", "ZK4-DEMO-IDCODEB"};
    TMainWindowCore win(state, cont, &p.pane, &p.boxes);
    win.CopyDisplayFlags();
    LoadEmbeddedImage(cont, EmbeddedFirmwareData(), imageBytes, EmbeddedFirmwareIsDemo());
    OnePort ports;
    const TStartupOutcome found =
        ConnectAtStartup(win, ports, {&p.dialog, &p.scan, &p.commands}, state.Settings.BpsMode);
    CheckStartupResult(win, found.found, &p.commands);

    Measured m;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    TB_WriteClick(win, update, p.Update());
    m.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpuS = CpuSeconds() - cpuStart;
    m.result = p.result.label1.empty() ? "(none)" : p.result.label1;
    return m;
}

// The floor: the same update in virtual time.
double VirtualSeconds(const Options& o, size_t imageBytes, std::string& result) {
    UpdateRig rig;
    SimReaderWriterConfig rw;
    rw.ifBoardPresent = o.ifb;
    RigDevice& dev = rig.AddDevice("COM9", rw, SimBootConfig{});
    dev.wire->modelTransmission = true;
    rig.notice.onShow = nullptr;
    rig.CreateController();
    LoadEmbeddedImage(*rig.cont, EmbeddedFirmwareData(), imageBytes, EmbeddedFirmwareIsDemo());
    rig.Startup();
    const uint64_t start = rig.clock.NowUs();
    rig.Update();
    result = rig.result.label1;
    return double(rig.clock.NowUs() - start) / 1e6;
}

void Print(const char* name, const Measured& m, double floorS) {
    std::printf("%-22s %-4s %9.2f s %8.4f %9.2f s %8.2f %%\n", name, m.result.c_str(), m.wallS, m.wallS / floorS,
                m.cpuS, 100.0 * m.cpuS / m.wallS);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--backend" && i + 1 < argc) {
            const std::string v = argv[++i];
            o.os = v == "os" || v == "both";
            o.qt = v == "qt" || v == "both";
        } else if (opt == "--image-kib" && i + 1 < argc) {
            o.imageKib = size_t(std::atoi(argv[++i]));
        } else if (opt == "--ifb") {
            o.ifb = true;
        } else {
            std::fprintf(stderr, "usage: zk4bench_realtime [--backend os|qt|both] [--image-kib N] [--ifb]\n");
            return 64;
        }
    }
#ifdef ZK4_BENCH_WITH_QT
    QCoreApplication app(argc, argv);
#else
    o.qt = false;
#endif
    const size_t imageBytes = std::min(o.imageKib * 1024, EmbeddedFirmwareSize());

    std::string virtualResult;
    const double floorS = VirtualSeconds(o, imageBytes, virtualResult);
    std::printf("image: %zu KiB; zk4sim --line-rate%s at 19200 bit/s\n", imageBytes / 1024, o.ifb ? " --ifb" : "");
    std::printf("floor: the same update in virtual time: %.2f s (%s)\n", floorS, virtualResult.c_str());
    std::printf("%-22s %-4s %11s %8s %11s %10s\n", "backend", "", "update", "ratio", "CPU", "of a core");
    bool ok = virtualResult == "OK";
    const std::vector<std::string> simOptions = o.ifb ? std::vector<std::string>{"--ifb"} : std::vector<std::string>{};
    if (o.os) {
        Sim sim = StartSim(simOptions);
        OsClock clock;
        auto backend = std::make_unique<PosixSerialBackend>(&clock, [&](const std::string&) { return sim.path; });
        const Measured m = RunUpdate(clock, std::move(backend), imageBytes);
        StopSim(sim);
        Print("termios + OsClock", m, floorS);
        ok = ok && m.result == "OK";
    }
#ifdef ZK4_BENCH_WITH_QT
    if (o.qt) {
        Sim sim = StartSim(simOptions);
        QtClock clock;
        auto backend = std::make_unique<QtSerialBackend>(
            &clock, [&](const std::string&) { return QString::fromStdString(sim.path); });
        const Measured m = RunUpdate(clock, std::move(backend), imageBytes);
        StopSim(sim);
        Print("QSerialPort + QtClock", m, floorS);
        ok = ok && m.result == "OK";
    }
#endif
    return ok ? 0 : 1;
}
