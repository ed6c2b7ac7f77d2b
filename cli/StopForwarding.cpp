/*
 * Carries stop requests between processes as marked text lines: the coordinator's side turns a
 * growing request count into lines, and the worker's side turns each line back into a request. The
 * worker's reader thread passes stop lines straight to TStopRequests and counts other lines as
 * goes, under a mutex, until WaitForGo takes them. Instance gives a reader only after Start.
 */
#include "StopForwarding.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace {
// The same record separator that starts a worker's event lines.
constexpr std::string_view Prefix = "\x1ezk4:stop\t";
constexpr std::string_view Interrupt = "interrupt", Terminate = "terminate";
} // namespace

std::string StopRequestLine(TStopCause cause) {
    return std::string(Prefix) + std::string(cause == TStopCause::Terminate ? Terminate : Interrupt) + "\n";
}

// `cause` is written only when the result is true; a caller must not read it otherwise.
bool ReadStopRequestLine(std::string_view line, TStopCause& cause) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, Prefix.size()) != Prefix) return false;
    const std::string_view word = line.substr(Prefix.size());
    if (word == Interrupt) cause = TStopCause::Interrupt;
    else if (word == Terminate) cause = TStopCause::Terminate;
    else return false;
    return true;
}

std::string TStopForwarder::Pending() {
    // Read once, so a request arriving during the loop waits for the next call: with seen_ at 1
    // and a count of 3, two lines come out.
    const uint32_t count = requests_.Count();
    std::string lines;
    // Only the latest cause is known: each request of the batch goes on as it.
    for (; seen_ != count; ++seen_) lines += StopRequestLine(requests_.Cause());
    return lines;
}

namespace {
class StdinReader : public TWorkerInput {
  public:
    explicit StdinReader(TStopRequests& requests) : requests_(requests) {}

    void Run() {
        std::string line;
        while (std::getline(std::cin, line)) {
            TStopCause cause;
            if (ReadStopRequestLine(line, cause)) {
                requests_.Request(cause);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted, so a go that comes before anyone waits is kept for a later WaitForGo.
            ++goes_;
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    bool WaitForGo(const std::function<void()>& meanwhile) override {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Goes are checked before the end, so one that arrived just before the input closed
            // still counts.
            if (goes_ > 0) {
                --goes_;
                return true;
            }
            if (ended_) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            if (meanwhile) {
                // The callback runs unlocked: the reader can record a go meanwhile, and a callback
                // that asks Ended() does not deadlock on the mutex.
                lock.unlock();
                meanwhile();
                lock.lock();
            }
        }
    }

    bool Ended() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

  private:
    TStopRequests& requests_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int goes_ = 0;
    bool ended_ = false;
};

// Never destroyed: the reader thread may still wait on the input while the
// program ends.
std::atomic<StdinReader*> g_input{nullptr};
} // namespace

void TWorkerInput::Start(TStopRequests& requests) {
    if (g_input.load()) return;
    auto* reader = new StdinReader(requests);
    g_input.store(reader);
    std::thread([reader] { reader->Run(); }).detach();
}

TWorkerInput* TWorkerInput::Instance() { return g_input.load(); }
