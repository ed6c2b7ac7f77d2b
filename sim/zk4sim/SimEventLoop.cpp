/*
 * Runs callbacks in one thread from two sources: timers sorted by due time, and descriptors polled
 * for input. Run() alternates between them: it runs the timers that are due, then sleeps in
 * ppoll() until a descriptor has something or the next timer falls due. Callbacks may set or
 * cancel timers, change the watched descriptors or call Quit(), so the loop looks its tables up
 * again after each one.
 */
#include "SimEventLoop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <time.h>

SimEventLoop::TimerId SimEventLoop::After(std::chrono::microseconds delay, std::function<void()> fn) {
    const TimerId id = nextId_++;
    const Clock::time_point due = Clock::now() + (delay.count() > 0 ? delay : std::chrono::microseconds(0));
    timers_.emplace(std::make_pair(due, id), std::move(fn));
    // Cancel() gets only an id and needs the due time to form the key in timers_, so both maps
    // must change together.
    dueOf_.emplace(id, due);
    return id;
}

void SimEventLoop::Cancel(TimerId id) {
    const auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    timers_.erase({it->second, id});
    dueOf_.erase(it);
}

void SimEventLoop::Watch(int fd, std::function<void()> onReadable) {
    Unwatch(fd);
    watched_.emplace_back(fd, std::move(onReadable));
}

void SimEventLoop::Unwatch(int fd) {
    for (auto it = watched_.begin(); it != watched_.end(); ++it)
        if (it->first == fd) {
            watched_.erase(it);
            return;
        }
}

void SimEventLoop::RunDueTimers() {
    // Only what is due now: a timer set by one of them for "at once" waits
    // for the next round, after the descriptors have been looked at.
    const Clock::time_point now = Clock::now();
    while (!quit_ && !timers_.empty() && timers_.begin()->first.first <= now) {
        // The timer leaves both maps before it runs, so a callback that cancels its own id finds
        // nothing and does no harm.
        auto node = timers_.extract(timers_.begin());
        dueOf_.erase(node.key().second);
        node.mapped()();
    }
}

int SimEventLoop::Run() {
    while (!quit_) {
        RunDueTimers();
        if (quit_) break;
        std::vector<pollfd> fds;
        fds.reserve(watched_.size());
        for (const auto& w : watched_) fds.push_back({w.first, POLLIN, 0});
        timespec wait{};
        timespec* timeout = nullptr;
        if (!timers_.empty()) {
            const auto left = timers_.begin()->first.first - Clock::now();
            // An overdue timer gives 0, so ppoll() looks without sleeping; 1.5 s left becomes 1 s
            // and 500000000 ns.
            const long long ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
            wait.tv_sec = time_t(ns / 1'000'000'000);
            wait.tv_nsec = long(ns % 1'000'000'000);
            timeout = &wait;
        }
        const int n = ::ppoll(fds.data(), nfds_t(fds.size()), timeout, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        for (const pollfd& p : fds) {
            if (quit_) break;
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            // The callback may have been removed or replaced by an earlier one.
            for (const auto& w : watched_)
                if (w.first == p.fd) {
                    // Called through a copy: a callback that unwatches its own descriptor destroys
                    // the stored function, and the break then leaves the changed list.
                    const std::function<void()> fn = w.second;
                    fn();
                    break;
                }
        }
    }
    return status_;
}
