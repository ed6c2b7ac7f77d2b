// Several readers/writers at once, in real time: zk4update-cli --ports
// against N simulated reader/writers (zk4sim --line-rate, so every byte
// takes its wire time at the bit rate in use). For each N it prints the wall
// time of the whole batch divided by the wall time of one reader alone (a
// plain single --port run, measured before the table and again after it;
// the ratio is to their mean), the peak memory of the coordinator and of its
// largest worker, the CPU time per reader (all the tool's processes, then
// the simulators'), how far apart the workers started and ended, and the
// machine's load average before the row.
//
//   zk4bench_multiport [--readers 1,2,4,8,16] [--image-kib 16]
//
// The boot program runs at 19200 bit/s, the rate of the line: the tool
// never changes its port's rate in boot mode, so no other rate would end OK.
//
// The image is the built-in one cut to its first KiB (an S-record file), so
// that a batch takes about half a minute; the fixed waits of the update
// (settles, the power cycle, the rescans) are all there. Linux only: the
// processes are watched through /proc.
#include "BenchSim.h"
#include "EmbeddedFirmware.h"
#include "ProcUsage.h"

#include <algorithm>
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
using bench::Spawn;
using bench::StartSim;
using bench::StopSim;
using bench::WriteImage;

struct Run {
    int status = -1;
    double wallS = 0;
    long coordinatorKiB = 0; // the process started (a single run: the only one)
    long workerKiB = 0;      // the largest worker's peak
    double cpuS = 0;         // every process of the run
    double startSpreadS = 0; // first worker seen .. last worker seen, at their start
    double endSpreadS = 0;   // and at their end
};

// One run of the command line; its output (the power-cycle notices too)
// goes to /dev/null.
Run RunCli(const std::vector<std::string>& args) {
    Run r;
    const int null = open("/dev/null", O_RDWR);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args, null, null, null);
    close(null);
    if (pid < 0) return r;
    const bench::Watched w = bench::Watch(pid, start);
    r.status = w.status;
    r.wallS = w.wallS;
    r.coordinatorKiB = w.self.hwmKiB;
    // The coordinator waits for every worker: wait4 counts them all in.
    r.cpuS = bench::CpuS(w.total);
    double firstStart = 1e9, lastStart = 0, firstEnd = 1e9, lastEnd = 0;
    for (const auto& [child, s] : w.children) {
        r.workerKiB = std::max(r.workerKiB, s.hwmKiB);
        firstStart = std::min(firstStart, s.firstSeenS);
        lastStart = std::max(lastStart, s.firstSeenS);
        firstEnd = std::min(firstEnd, s.lastSeenS);
        lastEnd = std::max(lastEnd, s.lastSeenS);
    }
    if (!w.children.empty()) {
        r.startSpreadS = lastStart - firstStart;
        r.endSpreadS = lastEnd - firstEnd;
    }
    return r;
}

// CPU time the simulators have used so far.
double SimCpuS(const std::vector<Sim>& sims, size_t count) {
    double total = 0;
    for (size_t i = 0; i < count && i < sims.size(); ++i) {
        double own = 0, children = 0;
        if (bench::CpuTimes(sims[i].pid, own, children)) total += own;
    }
    return total;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1, 2, 4, 8, 16};
    size_t kib = 16;
    const std::string bps = "19200";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--readers") {
            counts = bench::Counts(val);
        } else if (opt == "--image-kib") {
            kib = size_t(std::atoi(val.c_str()));
        }
    }
    int most = 1;
    for (int n : counts) most = std::max(most, n);

    char dirTemplate[] = "/tmp/zk4bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate) ? dirTemplate : "/tmp";
    const std::string image = dir + "/bench.mot", record = dir + "/record.csv";
    if (!WriteImage(image, kib)) return 1;

    std::vector<Sim> sims;
    for (int i = 0; i < most; ++i) sims.push_back(StartSim());
    const std::vector<std::string> common = {
        ZK4_CLI_PATH, "--yes",    "--config", ZK4_SOURCE_DIR "/resources/zk4update.ini", "--image", image, "--bps",
        bps,          "--record", record};

    std::printf("image: %zu KiB at %s bit/s, simulated lines in real time (zk4sim --line-rate), %ld cores\n", kib,
                bps.c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<std::string> alone = common;
    alone.insert(alone.end(), {"--port", sims[0].path});
    const auto aloneRow = [&](const char* when) {
        const std::string load = bench::LoadAverage();
        const Run r = RunCli(alone);
        std::printf("one reader alone (%s): %6.1f s  exit %d, peak %ld KiB, CPU %.2f s, load %s\n", when, r.wallS,
                    r.status, r.coordinatorKiB, r.cpuS, load.c_str());
        std::fflush(stdout);
        return r;
    };
    const Run before = aloneRow("before");
    const auto cleanUp = [&] {
        for (auto& s : sims) StopSim(s);
        std::remove(image.c_str());
        std::remove(record.c_str());
        rmdir(dir.c_str());
    };
    if (before.status != 0) {
        std::printf("one reader alone did not end OK: no floor to measure against\n");
        cleanUp();
        return 1;
    }
    std::printf("\n%3s %8s %6s %12s %12s %11s %11s %13s %s  %s\n", "N", "batch", "ratio", "coordinator", "worker peak",
                "tool CPU/N", "sim CPU/N", "start/end gap", "exit", "load before (1/5/15 min)");
    bool allOk = true;
    struct Row {
        int n;
        Run r;
        std::string load;
    };
    std::vector<Row> rows;
    for (int n : counts) {
        std::string ports;
        for (int i = 0; i < n; ++i) ports += (i ? "," : "") + sims[size_t(i)].path;
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--ports", ports});
        const std::string load = bench::LoadAverage();
        const double simBefore = SimCpuS(sims, size_t(n));
        const Run r = RunCli(args);
        const double simCpu = SimCpuS(sims, size_t(n)) - simBefore;
        std::printf("%3d %6.1f s %6.3f %8ld KiB %8ld KiB %9.2f s %9.2f s %5.1f/%4.1f s %4d  %s\n", n, r.wallS,
                    r.wallS / before.wallS, r.coordinatorKiB, r.workerKiB, r.cpuS / n, simCpu / n, r.startSpreadS,
                    r.endSpreadS, r.status, load.c_str());
        std::fflush(stdout);
        rows.push_back({n, r, load});
        allOk = allOk && r.status == 0;
    }
    const Run after = aloneRow("after");
    allOk = allOk && after.status == 0;
    const double floor = (before.wallS + after.wallS) / 2;
    std::printf("\nratio to the mean of the two runs alone (%.1f s):", floor);
    for (const Row& row : rows) std::printf("  N=%d %.3f", row.n, row.r.wallS / floor);
    std::printf("\n");
    cleanUp();
    return allOk ? 0 : 1;
}
