// A production line's shift in real time: N stations (zk4update-cli
// --station --ports ...) against N simulators each playing a fixture's line
// of three units at the line's rate (zk4sim --line-rate --units 3), N = 1, 8
// and 32 by default.
//
//   zk4bench_station [--stations 1,8,32] [--image-kib 1] [--stay-ms 1000] [--away-ms 2000]
//
// The floor is measured in the same run: one single update of the same image
// against a fresh simulator (the update's own fixed waits and wire time),
// plus the simulated swap (the unit stays --stay-ms after its update, the
// fixture is empty --away-ms). A station's three units cannot take less than
// three updates and two swaps. For each N it prints the units per hour of the
// whole line against N times the floor's, the coordinator's peak memory and
// the largest worker's, and the CPU time (every process of the shift but the
// simulators) per unit.
#include "BenchSim.h"
#include "EmbeddedFirmware.h"
#include "ProcUsage.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using bench::Sim;

size_t RecordRows(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    size_t rows = 0;
    while (std::getline(f, line)) ++rows;
    return rows ? rows - 1 : 0;
}

struct Shift {
    int status = -1;
    double unitsWallS = 0; // from the start to the last unit's record row
    long coordinatorKiB = 0, workerKiB = 0;
    double cpuS = 0;
    size_t units = 0;
};

Shift RunShift(int n, const std::string& image, const std::string& record, const std::vector<std::string>& simArgs) {
    std::vector<Sim> sims;
    std::string ports;
    for (int i = 0; i < n; ++i) {
        sims.push_back(bench::StartSim(simArgs));
        ports += (i ? "," : "") + sims.back().path;
    }
    std::remove(record.c_str());
    const int null = open("/dev/null", O_RDWR);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::Spawn({ZK4_CLI_PATH, "--station", "--ports", ports, "--yes", "--config",
                                    ZK4_SOURCE_DIR "/resources/zk4update.ini", "--image", image, "--record", record},
                                   null, null, null);
    close(null);
    Shift s;
    bench::Watched w;
    std::thread watcher([&] { w = bench::Watch(pid, start); });
    const size_t want = size_t(3 * n);
    const auto limit = start + std::chrono::minutes(10);
    while (RecordRows(record) < want && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.unitsWallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.units = RecordRows(record);
    kill(pid, SIGINT);
    watcher.join();
    s.status = w.status;
    s.coordinatorKiB = w.self.hwmKiB;
    for (const auto& [child, sample] : w.children) s.workerKiB = std::max(s.workerKiB, sample.hwmKiB);
    s.cpuS = bench::CpuS(w.total);
    for (Sim& sim : sims) bench::StopSim(sim);
    return s;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1, 8, 32};
    size_t kib = 1;
    int stayMs = 1000, awayMs = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--stations") {
            counts = bench::Counts(val);
        } else if (opt == "--image-kib") {
            kib = size_t(std::atoi(val.c_str()));
        } else if (opt == "--stay-ms") {
            stayMs = std::atoi(val.c_str());
        } else if (opt == "--away-ms") {
            awayMs = std::atoi(val.c_str());
        }
    }
    char dirTemplate[] = "/tmp/zk4bench-station-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
    const std::string image = dir + "/bench.mot", record = dir + "/record.csv";
    if (!bench::WriteImage(image, kib)) return 1;

    // The floor: one update as a single run, against a fresh simulator.
    Sim one = bench::StartSim();
    const bench::MeasuredRun floorRun = bench::RunMeasured({ZK4_CLI_PATH, "--port", one.path, "--yes", "--config",
                                                            ZK4_SOURCE_DIR "/resources/zk4update.ini", "--image",
                                                            image, "--record", dir + "/floor.csv"});
    bench::StopSim(one);
    if (floorRun.status != 0) {
        std::fprintf(stderr, "zk4bench_station: the floor's update ended %d\n", floorRun.status);
        return 1;
    }
    const double swapS = (stayMs + awayMs) / 1000.0;
    const double floorStationS = 3 * floorRun.wallS + 2 * swapS;
    const double floorPerHour = 3 * 3600.0 / floorStationS; // one station's
    std::printf("image %zu KiB at 19200 bit/s; update floor %.1f s, swap %.1f s: %.1f units/h per station\n", kib,
                floorRun.wallS, swapS, floorPerHour);
    std::printf("load average before: %s\n", bench::LoadAverage().c_str());
    std::printf("%9s %6s %10s %12s %9s %14s %12s %12s %6s\n", "stations", "units", "wall s", "units/h", "vs floor",
                "vs N=1", "coord. KiB", "worker KiB", "CPU/unit");
    const std::vector<std::string> simArgs = {"--units", "3", "--unit-stay-ms", std::to_string(stayMs),
                                              "--unit-away-ms", std::to_string(awayMs)};
    double perStationAtOne = 0;
    for (int n : counts) {
        const Shift s = RunShift(n, image, record, simArgs);
        const double perHour = double(s.units) * 3600.0 / s.unitsWallS;
        const double perStation = perHour / n;
        if (n == counts.front()) perStationAtOne = perStation;
        std::printf("%9d %6zu %10.1f %12.1f %8.3f %14.3f %12ld %12ld %5.2fs%s\n", n, s.units, s.unitsWallS, perHour,
                    perStation / floorPerHour, perStationAtOne > 0 ? perStation / perStationAtOne : 0.0,
                    s.coordinatorKiB, s.workerKiB, s.units ? s.cpuS / double(s.units) : 0.0,
                    s.status == 0 && s.units == size_t(3 * n) ? "" : "  (not every unit OK)");
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", bench::LoadAverage().c_str());
    return 0;
}
