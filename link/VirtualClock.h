// Virtual time for tests and benchmarks: Sleep advances time at once and runs,
// in time order, whatever the simulated devices scheduled until then.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class VirtualClock : public Clock {
  public:
    // `startTick` is the tick count at virtual time 0, so tests can start just
    // before the 32-bit wrap.
    explicit VirtualClock(uint32_t startTick = 0) : startTick_(startTick) {}

    uint32_t GetTickCount() override;
    void Sleep(uint32_t ms) override;
    void ProcessMessages() override;
    void WaitForInput(uint32_t ms) override;

    // Virtual time since construction, in microseconds.
    uint64_t NowUs() const { return nowUs_; }

    // Runs `fn` when virtual time reaches now + delayUs (events at the same
    // time run in the order they were scheduled).
    void ScheduleUs(uint64_t delayUs, std::function<void()> fn);

    // Queues a message for the next ProcessMessages. Posting also marks input
    // as waiting, which ends a WaitForInput early.
    void Post(std::function<void()> fn);

    // Advances time by `us`, running the events that fall due.
    void AdvanceUs(uint64_t us);

    // Runs events (and pending messages) until nothing is scheduled or the
    // limit is reached; for tests that let a device finish its work.
    void RunUntilIdle(uint64_t limitUs = 60'000'000);

    bool HasPendingEvents() const { return !events_.empty(); }

    // Total time spent in Sleep (the fixed waits), for measurements.
    uint64_t SleptUs() const { return sleptUs_; }

  private:
    void RunEventsUntil(uint64_t targetUs, bool stopOnPost);

    uint32_t startTick_;
    uint64_t nowUs_ = 0;
    uint64_t seq_ = 0;
    uint64_t sleptUs_ = 0;
    std::multimap<std::pair<uint64_t, uint64_t>, std::function<void()>> events_;
    std::vector<std::function<void()>> posted_;
};
