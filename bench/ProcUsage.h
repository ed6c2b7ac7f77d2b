// A process and its children watched through /proc while it runs (Linux):
// the peak memory (VmHWM) and CPU time of each, sampled every few hundred
// milliseconds, and the process's own CPU time and its waited children's,
// read exactly once it has ended and before it is reaped.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

struct ProcSample {
    long hwmKiB = 0;  // VmHWM: the peak resident set so far
    double cpuS = 0;  // user + system, its own
    double childCpuS = 0; // user + system of its children it has waited for
    double firstSeenS = 0, lastSeenS = 0; // since the watch began
};

inline double ClockTicksToS(unsigned long long ticks) { return double(ticks) / double(sysconf(_SC_CLK_TCK)); }

// VmHWM of a live process (0 when gone or a zombie).
inline long PeakKiB(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Own and waited children's CPU from /proc/PID/stat; false when gone.
inline bool CpuTimes(pid_t pid, double& own, double& children) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    // Fields from the state on (3): utime is 14, stime 15, cutime 16, cstime 17.
    unsigned long long v[4] = {};
    for (int i = 3; i <= 17; ++i) {
        if (!(rest >> field)) return false;
        if (i >= 14) v[i - 14] = std::strtoull(field.c_str(), nullptr, 10);
    }
    own = ClockTicksToS(v[0] + v[1]);
    children = ClockTicksToS(v[2] + v[3]);
    return true;
}

// The children of every thread of `pid`.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(tasks + "/" + e->d_name + "/children");
        pid_t child;
        while (f >> child) out.push_back(child);
    }
    closedir(d);
    return out;
}

struct Watched {
    int status = -1;      // exit status (-1: killed or not started)
    double wallS = 0;
    rusage total{};       // wait4's: the process with the children it waited for
    ProcSample self;      // the process itself (exact CPU)
    std::map<pid_t, ProcSample> children; // as last seen
};

inline double CpuS(const rusage& ru) {
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Watches `pid` (a child of this process) to its end, then reaps it. The
// samples are taken by a thread of their own, so that the end is seen the
// moment it comes.
inline Watched Watch(pid_t pid, std::chrono::steady_clock::time_point start,
                     std::chrono::milliseconds every = std::chrono::milliseconds(250)) {
    Watched w;
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    std::thread sampler([&] {
        std::unique_lock<std::mutex> lock(m);
        while (!ended) {
            lock.unlock();
            const long selfHwm = PeakKiB(pid);
            std::vector<std::pair<pid_t, ProcSample>> seen;
            for (pid_t c : ChildrenOf(pid)) {
                ProcSample s;
                s.hwmKiB = PeakKiB(c);
                double theirs = 0;
                if (CpuTimes(c, s.cpuS, theirs)) seen.push_back({c, s});
            }
            const double now = since();
            lock.lock();
            if (selfHwm) w.self.hwmKiB = selfHwm;
            for (const auto& [c, s] : seen) {
                ProcSample& kept = w.children[c];
                if (kept.firstSeenS == 0) kept.firstSeenS = now;
                kept.lastSeenS = now;
                kept.hwmKiB = std::max(kept.hwmKiB, s.hwmKiB);
                kept.cpuS = std::max(kept.cpuS, s.cpuS);
            }
            cv.wait_for(lock, every, [&] { return ended; });
        }
    });
    siginfo_t info{};
    // WNOWAIT: ended but not reaped, so its /proc/PID/stat still holds its final times.
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const double wall = since();
    {
        std::lock_guard<std::mutex> lock(m);
        ended = true;
    }
    cv.notify_all();
    sampler.join();
    w.wallS = wall;
    CpuTimes(pid, w.self.cpuS, w.self.childCpuS);
    int status = 0;
    wait4(pid, &status, 0, &w.total);
    w.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return w;
}

// The load averages (1, 5, 15 minutes) as uptime prints them.
inline std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    double a = 0, b = 0, c = 0;
    f >> a >> b >> c;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

} // namespace bench
