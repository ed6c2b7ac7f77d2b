// What the real-time benchmarks share: a program started with its standard
// streams where they say, and zk4sim --line-rate with the repository's demo
// settings on a pseudo-terminal of its own, stopped by closing its input.
// POSIX only.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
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

} // namespace bench
