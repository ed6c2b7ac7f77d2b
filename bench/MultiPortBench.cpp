// Several readers/writers at once, in real time: zk4update-cli --ports
// against N simulated reader/writers (zk4sim --line-rate, so every byte
// takes its wire time at the bit rate in use). For each N it prints the wall
// time of the whole batch divided by the wall time of one reader alone
// (a plain single --port run, measured first in the same run), the peak
// memory of the largest process and the CPU time per reader.
//
//   zk4bench_multiport [--readers 1,2,4,8] [--image-kib 16] [--bps 19200]
//
// The image is the built-in one cut to its first KiB (an S-record file), so
// that a batch takes about half a minute; the fixed waits of the update
// (settles, the power cycle, the rescans) are all there.
#include "BenchSim.h"
#include "EmbeddedFirmware.h"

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

struct Run {
    int status = -1;
    double wallS = 0;
    long maxRssKiB = 0;
    double cpuS = 0;
};

// One run of the command line; its output (the power-cycle notices too) goes
// to /dev/null, its resources
// (with its workers') come from wait4.
Run RunCli(const std::vector<std::string>& args) {
    Run r;
    const int null = open("/dev/null", O_RDWR);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(args, null, null, null);
    close(null);
    if (pid < 0) return r;
    rusage ru{};
    int status = 0;
    wait4(pid, &status, 0, &ru);
    r.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts the workers in: their usage is the command's once it has waited for them.
    r.maxRssKiB = ru.ru_maxrss;
    r.cpuS = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

bool WriteImage(const std::string& path, size_t kib) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const uint8_t* data = EmbeddedFirmwareData();
    const size_t size = std::min(kib * 1024, EmbeddedFirmwareSize());
    for (size_t off = 0; off < size; off += 32) {
        const uint32_t addr = 0xFFFC0000u + uint32_t(off);
        uint8_t rec[37] = {37, uint8_t(addr >> 24), uint8_t(addr >> 16), uint8_t(addr >> 8), uint8_t(addr)};
        std::memcpy(rec + 5, data + off, 32);
        unsigned sum = 0;
        std::fprintf(f, "S3");
        for (uint8_t b : rec) {
            std::fprintf(f, "%02X", b);
            sum += b;
        }
        std::fprintf(f, "%02X\r\n", ~sum & 0xFFu);
    }
    std::fprintf(f, "S70500000000FA\r\n");
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1, 2, 4, 8};
    size_t kib = 16;
    std::string bps = "19200";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opt = argv[i], val = argv[i + 1];
        if (opt == "--readers") {
            counts.clear();
            for (size_t p = 0; p < val.size();) {
                counts.push_back(std::atoi(val.c_str() + p));
                p = val.find(',', p);
                if (p == std::string::npos) break;
                ++p;
            }
        } else if (opt == "--image-kib") {
            kib = size_t(std::atoi(val.c_str()));
        } else if (opt == "--bps") {
            bps = val;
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

    std::printf("image: %zu KiB at %s bit/s, simulated lines in real time (zk4sim --line-rate)\n", kib, bps.c_str());
    std::vector<std::string> alone = common;
    alone.insert(alone.end(), {"--port", sims[0].path});
    const Run base = RunCli(alone);
    std::printf("one reader alone     : %6.1f s  (exit %d, peak %ld KiB, CPU %.2f s)\n", base.wallS, base.status,
                base.maxRssKiB, base.cpuS);
    std::printf("%3s %9s %7s %15s %17s %s\n", "N", "batch", "ratio", "peak memory", "CPU per reader", "exit");
    bool allOk = base.status == 0;
    for (int n : counts) {
        std::string ports;
        for (int i = 0; i < n; ++i) ports += (i ? "," : "") + sims[size_t(i)].path;
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--ports", ports});
        const Run r = RunCli(args);
        std::printf("%3d %7.1f s %7.3f %11ld KiB %15.2f s %d\n", n, r.wallS, r.wallS / base.wallS, r.maxRssKiB,
                    r.cpuS / n, r.status);
        std::fflush(stdout);
        allOk = allOk && r.status == 0;
    }
    for (auto& s : sims) StopSim(s);
    std::remove(image.c_str());
    std::remove(record.c_str());
    rmdir(dir.c_str());
    return allOk ? 0 : 1;
}
