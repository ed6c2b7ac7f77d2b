// A run of several ports: its exit status by what a production line must do
// next, and the stop requests the coordinator passes on to its workers.
#include "BatchStatus.h"
#include "StopForwarding.h"

#include <gtest/gtest.h>

TEST(BatchStatus, FailureFirstThenStopsThenNothingFound) {
    using E = TPortEnd;
    const struct {
        std::vector<TPortEnd> ends;
        int status;
    } rows[] = {
        {{E::Ok, E::Ok}, 0},
        {{E::Ok, E::NotFound}, 0},
        {{E::NotFound, E::NotFound}, 2},
        {{}, 2},
        // A reader/writer that needs writing again outweighs every stop.
        {{E::Interrupted, E::Failed}, 1},
        {{E::Failed, E::Terminated, E::Ok}, 1},
        {{E::NotFound, E::Failed}, 1},
        // Stopped ones still hold their firmware: run them again.
        {{E::Interrupted, E::Ok}, 130},
        {{E::Terminated, E::Ok}, 143},
        {{E::Interrupted, E::Terminated}, 143},
        {{E::Interrupted, E::NotFound}, 130},
        {{E::Terminated, E::Terminated}, 143},
    };
    for (const auto& r : rows) {
        std::string what;
        for (TPortEnd e : r.ends) what += std::to_string(int(e)) + " ";
        EXPECT_EQ(BatchExitStatus(r.ends), r.status) << what;
    }
}

TEST(StopForwarding, EachRequestBecomesOneLineAWorkerReadsBack) {
    TStopRequests requests;
    TStopForwarder forwarder(requests);
    EXPECT_EQ(forwarder.Pending(), "");
    requests.Request(TStopCause::Terminate);
    const std::string once = forwarder.Pending();
    EXPECT_EQ(once, StopRequestLine(TStopCause::Terminate));
    EXPECT_EQ(forwarder.Pending(), "") << "passed on once";
    requests.Request(TStopCause::Interrupt);
    requests.Request(TStopCause::Interrupt);
    EXPECT_EQ(forwarder.Pending(), StopRequestLine(TStopCause::Interrupt) + StopRequestLine(TStopCause::Interrupt))
        << "a second Ctrl+C is a second request (the worker answers each)";

    TStopCause cause = TStopCause::None;
    ASSERT_TRUE(ReadStopRequestLine(once, cause));
    EXPECT_EQ(cause, TStopCause::Terminate);
    ASSERT_TRUE(ReadStopRequestLine(StopRequestLine(TStopCause::Interrupt) + "\r", cause));
    EXPECT_EQ(cause, TStopCause::Interrupt);
    // The coordinator's go at the notice, and anything else, is no request.
    for (const char* other : {"", "\n", "stop", "\x1ezk4:stop\tnow", "\x1ezk4:progress\tライト\t12"})
        EXPECT_FALSE(ReadStopRequestLine(other, cause)) << other;
    EXPECT_EQ(StopRequestLine(TStopCause::Terminate).back(), '\n');

    // A request that came before the workers were started still reaches them.
    TStopRequests early;
    early.Request(TStopCause::Interrupt);
    EXPECT_EQ(TStopForwarder(early).Pending(), StopRequestLine(TStopCause::Interrupt));
}
