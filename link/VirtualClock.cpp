/*
 * Keeps simulated time that moves only when a call such as Sleep or WaitForInput asks for it,
 * jumping from one due event to the next. Posted functions wait in their own queue until
 * ProcessMessages runs them.
 */
#include "VirtualClock.h"

uint32_t VirtualClock::GetTickCount() { return static_cast<uint32_t>(startTick_ + nowUs_ / 1000); }

void VirtualClock::ScheduleUs(uint64_t delayUs, std::function<void()> fn) {
    // The sequence number keeps events with the same due time in the order they were scheduled.
    events_.emplace(std::make_pair(nowUs_ + delayUs, seq_++), std::move(fn));
}

void VirtualClock::Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void VirtualClock::RunEventsUntil(uint64_t targetUs, bool stopOnPost) {
    while (!events_.empty()) {
        auto it = events_.begin();
        if (it->first.first > targetUs) break;
        nowUs_ = it->first.first;
        // Taken out before the call, since fn may schedule further events; those due by targetUs
        // run in this loop too.
        auto fn = std::move(it->second);
        events_.erase(it);
        fn();
        // Time stays at the event: a 10 ms wait whose event posts at 3 ms ends at 3 ms.
        if (stopOnPost && !posted_.empty()) return;
    }
    nowUs_ = targetUs;
}

void VirtualClock::AdvanceUs(uint64_t us) { RunEventsUntil(nowUs_ + us, false); }

void VirtualClock::Sleep(uint32_t ms) {
    sleptUs_ += uint64_t(ms) * 1000;
    AdvanceUs(uint64_t(ms) * 1000);
}

void VirtualClock::ProcessMessages() {
    // Messages posted while running these wait for the next pass, as in a
    // window message queue.
    auto batch = std::move(posted_);
    posted_.clear();
    for (auto& fn : batch) fn();
}

void VirtualClock::WaitForInput(uint32_t ms) {
    if (!posted_.empty()) return;
    RunEventsUntil(nowUs_ + uint64_t(ms) * 1000, true);
}

void VirtualClock::RunUntilIdle(uint64_t limitUs) {
    const uint64_t end = nowUs_ + limitUs;
    while (!events_.empty() && events_.begin()->first.first <= end) {
        RunEventsUntil(events_.begin()->first.first, false);
        ProcessMessages();
    }
    ProcessMessages();
}
