// What the real-time benchmarks share: a program started with its standard
// streams where they say, and zk4sim --line-rate with the repository's demo
// settings on a pseudo-terminal of its own, stopped by closing its input.
// POSIX only.
#pragma once

#include "EmbeddedFirmware.h"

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

extern char** environ;

namespace bench {

// Starts `args` (the program first) with the given descriptors as its
// standard input, output and error (-1: this process's own); -1 when it
// could not be started.
inline pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd, int stderrFd = -1) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdinFd, 0);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&fa, stderrFd, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// What a program's run cost: its exit status, wall time, peak memory and CPU
// time (user and system).
struct MeasuredRun {
    int status = -1;
    double wallS = 0;
    long maxRssKiB = 0;
    double cpuS = 0;
};

// Runs `args` to its end; its output (the power-cycle notices too) goes to
// /dev/null, its resources (with its workers') come from wait4.
inline MeasuredRun RunMeasured(const std::vector<std::string>& args) {
    MeasuredRun r;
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

struct Sim {
    pid_t pid = -1;
    int in = -1;      // its standard input: closing it stops the simulator
    std::string path; // its pseudo-terminal, from its first line
};

// zk4sim --line-rate with `extra` options (--ifb, say).
inline Sim StartSim(const std::vector<std::string>& extra = {}) {
    int in[2], out[2];
    Sim s;
    // Close-on-exec: a simulator started later must not hold this one's input
    // open, or closing it would not stop this one.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return s;
    std::vector<std::string> args = {ZK4_SIM_PATH, "--line-rate", "--config", ZK4_SOURCE_DIR "/resources/zk4update.ini"};
    args.insert(args.end(), extra.begin(), extra.end());
    s.pid = Spawn(args, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    s.in = in[1];
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') s.path += c;
    close(out[0]);
    return s;
}

// Closes its input and waits up to five seconds for it to end, then ends it.
inline void StopSim(Sim& s) {
    if (s.in >= 0) close(s.in);
    if (s.pid <= 0) return;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) return;
        usleep(100000);
    }
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
}

// The numbers of a comma-separated list ("1,8,32"), as the benchmarks take
// their counts.
inline std::vector<int> Counts(const std::string& list) {
    std::vector<int> counts;
    for (size_t p = 0; p < list.size();) {
        counts.push_back(std::atoi(list.c_str() + p));
        p = list.find(',', p);
        if (p == std::string::npos) break;
        ++p;
    }
    return counts;
}

// The built-in image cut to its first `kib` KiB, as an S-record file.
inline bool WriteImage(const std::string& path, size_t kib) {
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

} // namespace bench
