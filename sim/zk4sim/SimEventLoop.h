// zk4sim's event loop, without Qt: file descriptors to watch for input and
// timers, served in one thread by ppoll(). Timers due at the same moment run
// in the order they were set.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class SimEventLoop {
  public:
    using Clock = std::chrono::steady_clock;
    using TimerId = uint64_t;

    // `fn` runs once `delay` has passed; the id cancels it.
    TimerId After(std::chrono::microseconds delay, std::function<void()> fn);
    void Cancel(TimerId id);

    // `onReadable` runs whenever `fd` has input (or has hung up); one
    // callback per descriptor. Unwatch before closing the descriptor.
    void Watch(int fd, std::function<void()> onReadable);
    void Unwatch(int fd);

    // Serves descriptors and timers until Quit(); returns its status.
    int Run();
    void Quit(int status = 0) {
        quit_ = true;
        status_ = status;
    }

  private:
    void RunDueTimers();

    // (due, id): the id grows, so equal due times keep their order.
    std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, Clock::time_point> dueOf_;
    std::vector<std::pair<int, std::function<void()>>> watched_;
    TimerId nextId_ = 1;
    bool quit_ = false;
    int status_ = 0;
};
