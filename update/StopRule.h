// Where a run may stop when a person asks it to (Ctrl+C, a termination
// request, the console closed). Before the first erase command the
// reader/writer still holds its firmware: the run stops at its next wait,
// puts the reader/writer back as after any failed step, and ends NG. From the
// first erase command until the device's CRC answer and the reset, stopping
// would leave the reader/writer without firmware: the request is answered,
// and the update goes on to its end. So does the restore that follows (the
// reset, the power cycle, the bit rate put back), which is the putting back
// that a stop would do itself.
//
// The front ends only deliver the requests (TStopRequests, from a signal
// handler or a console handler); this rule, asked by every wait of the link,
// decides.
#pragma once

#include "RunStop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TFlashWrRXCont;

enum class TStopCause : int {
    None = 0,
    Interrupt = 1, // Ctrl+C (SIGINT; on Windows also Ctrl+Break)
    Terminate = 2, // a termination request (SIGTERM; on Windows the console closed, a logoff, a shutdown)
};

// Requests as they come in. Request may be called from a signal handler or
// from another thread: it touches lock-free atomics only.
class TStopRequests {
  public:
    void Request(TStopCause cause) noexcept {
        cause_.store(int(cause), std::memory_order_relaxed);
        count_.fetch_add(1, std::memory_order_release);
    }
    // How many requests have come in so far.
    uint32_t Count() const noexcept { return count_.load(std::memory_order_acquire); }
    // The cause of the latest one.
    TStopCause Cause() const noexcept { return TStopCause(cause_.load(std::memory_order_relaxed)); }

  private:
    static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a signal handler may only touch lock-free atomics");
    std::atomic<uint32_t> count_{0};
    std::atomic<int> cause_{0};
};

class TStopRule : public IRunStop {
  public:
    enum class TPhase {
        Stoppable,   // from the start of the run to the first erase command
        Writing,     // from the first erase command to the CRC answer and the reset
        PuttingBack, // the restore after the write, after a failed step or after a taken stop
    };

    explicit TStopRule(TStopRequests& requests) : requests_(requests) {}

    // Where a request that is not taken is answered, once per request
    // (standard error on a terminal); null: nobody is told.
    std::function<void(const std::string&)> Answer;

    // Looks at the requests that came in since the last look: while the run
    // may stop, the first one is taken, and from then on every wait of the
    // step under way ends at once (true); otherwise each is answered.
    bool StopNow() override;

    // While held (Hold), a request is kept and taken once the hold ends: an
    // operation that changes the reader/writer's settings in several frames
    // (its bit rate, the interface board's UART) is never cut in two.
    void Hold() { ++holds_; }
    void Release() { --holds_; }

    // A request was taken: the run stops (for the rest of the run).
    bool Taken() const { return cause_ != TStopCause::None; }
    TStopCause Cause() const { return cause_; }
    TPhase Phase() const { return phase_; }

    // The sequence's marks. `timeLeftMs` tells how long the run has left
    // (for the answer; may be null).
    // Just before the first erase command leaves.
    void EnterWriting(std::function<uint32_t()> timeLeftMs);
    // After the CRC answer, a failed step or a taken stop, before the
    // restore: the waits work again, for the putting back.
    void EnterPuttingBack(std::function<uint32_t()> timeLeftMs);

  private:
    std::string AnswerText() const;

    TStopRequests& requests_;
    uint32_t seen_ = 0;
    int holds_ = 0;
    TPhase phase_ = TPhase::Stoppable;
    TStopCause cause_ = TStopCause::None;
    bool ending_ = false; // a taken stop ends the waits of the step under way
    std::function<uint32_t()> timeLeft_;
};

// A stretch the rule must not cut (TStopRule::Hold), for as long as it
// lives; a null rule holds nothing.
class TStopHold {
  public:
    explicit TStopHold(TStopRule* rule) : rule_(rule) {
        if (rule_) rule_->Hold();
    }
    ~TStopHold() {
        if (rule_) rule_->Release();
    }
    TStopHold(const TStopHold&) = delete;
    TStopHold& operator=(const TStopHold&) = delete;

  private:
    TStopRule* rule_;
};

// The exit status of a run that a request stopped: 130 (Interrupt) or 143
// (Terminate), as a shell reports a program that SIGINT or SIGTERM ended.
int StopExitStatus(TStopCause cause);

// The forced log line of a run stopped at `step`.
std::string StopLine(TStopCause cause, const std::string& step);

// "約25秒", "約3分": a time left as the answers give it.
std::string AboutText(uint32_t ms);

// How long an update has left from its first erase command: the erase and
// the write (from the bytes the write sends, measured once enough of them
// have gone, else from the line's bit rate), the CRC, then `restoreMs` of
// reset and restore.
class TUpdateTimeLeft {
  public:
    TUpdateTimeLeft(TFlashWrRXCont& c, uint32_t restoreMs);
    uint32_t operator()() const;

  private:
    TFlashWrRXCont& c_;
    uint32_t restoreMs_;
    uint32_t startTick_;
    uint64_t startBytes_;
    uint64_t plannedBytes_; // of the erase and program frames
    uint32_t plannedMs_;    // the same at the line's rate, with the device's time
};
