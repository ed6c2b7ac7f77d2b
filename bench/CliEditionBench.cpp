// The terminal edition as a whole program, in real time: zk4update-cli
// updating zk4sim --line-rate over a pseudo-terminal (every byte takes its
// wire time at the bit rate in use), measured against another build of the
// program given with --before (the floor, measured in the same run, runs
// taken in turn so that the machine's load falls on both alike).
//
//   zk4bench_cli_edition [--before PROGRAM] [--runs 3] [--image-kib 16]
//
// For each program it prints the median wall time of its runs, its CPU time
// (user + system, from wait4) as a share of one core over the wall time, and
// its peak memory (maximum resident set); then the wall-time ratio of this
// build to the one before. Without --before it measures this build alone.
// The image is the built-in one cut to its first KiB (all of it with
// --image-kib 256): every fixed wait of an update (the settles, the power
// cycle, the rescans) is there whatever its size.
#include "BenchSim.h"
#include "EmbeddedFirmware.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using bench::Sim;
using bench::StartSim;
using bench::StopSim;
using bench::WriteImage;

using Run = bench::MeasuredRun;

// One update against a fresh simulator.
Run UpdateOnce(const std::string& program, const std::string& image, const std::string& record) {
    Sim sim = StartSim();
    const Run r = bench::RunMeasured({program, "--port", sim.path, "--yes", "--config",
                                      ZK4_SOURCE_DIR "/resources/zk4update.ini", "--image", image, "--record", record});
    StopSim(sim);
    return r;
}

struct Summary {
    double wallS = 0, cpuShare = 0;
    long maxRssKiB = 0;
    bool ok = true;
};

Summary Summarize(const std::vector<Run>& runs) {
    Summary s;
    std::vector<double> walls;
    double cpu = 0, wall = 0;
    for (const Run& r : runs) {
        walls.push_back(r.wallS);
        cpu += r.cpuS;
        wall += r.wallS;
        s.maxRssKiB = std::max(s.maxRssKiB, r.maxRssKiB);
        s.ok = s.ok && r.status == 0;
    }
    std::sort(walls.begin(), walls.end());
    s.wallS = walls.empty() ? 0 : walls[walls.size() / 2];
    s.cpuShare = wall > 0 ? cpu / wall : 0;
    return s;
}

void Print(const char* label, const Summary& s) {
    std::printf("%-7s median %7.2f s  CPU %5.2f %% of one core  peak %7.1f MB  %s\n", label, s.wallS,
                s.cpuShare * 100, double(s.maxRssKiB) / 1024, s.ok ? "every run OK" : "a run did not end OK");
}
} // namespace

int main(int argc, char** argv) {
    std::string before;
    int runs = 3;
    size_t kib = 16;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--before") before = val;
        else if (opt == "--runs") runs = std::max(1, std::atoi(val.c_str()));
        else if (opt == "--image-kib") kib = size_t(std::max(1, std::atoi(val.c_str())));
        else {
            std::fprintf(stderr, "usage: zk4bench_cli_edition [--before PROGRAM] [--runs N] [--image-kib K]\n");
            return 64;
        }
    }
    char dirTemplate[] = "/tmp/zk4bench-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const std::string image = dir + "/bench.mot", record = dir + "/record.csv";
    if (!WriteImage(image, kib)) return 1;

    std::printf("image: %zu KiB, zk4sim --line-rate over a pseudo-terminal, %d run(s) each, in turn\n", kib, runs);
    std::vector<Run> now, then;
    for (int k = 0; k < runs; ++k) {
        if (!before.empty()) {
            then.push_back(UpdateOnce(before, image, record));
            std::printf("  before run %d: %.2f s, exit %d\n", k + 1, then.back().wallS, then.back().status);
        }
        now.push_back(UpdateOnce(ZK4_CLI_PATH, image, record));
        std::printf("  this   run %d: %.2f s, exit %d\n", k + 1, now.back().wallS, now.back().status);
        std::fflush(stdout);
    }
    const Summary n = Summarize(now);
    bool ok = n.ok;
    if (!before.empty()) {
        const Summary b = Summarize(then);
        Print("before", b);
        Print("this", n);
        std::printf("wall-time ratio this/before: %.4f\n", b.wallS > 0 ? n.wallS / b.wallS : 0);
        ok = ok && b.ok;
    } else {
        Print("this", n);
    }
    std::remove(image.c_str());
    std::remove(record.c_str());
    rmdir(dir.c_str());
    return ok ? 0 : 1;
}
