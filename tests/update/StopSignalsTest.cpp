// The operating system's side of stopping a run: the signals of an ordinary
// day (a closed pipe, a hang-up) end nothing, Ctrl+C and SIGTERM become
// requests for the stop rule; and what the rule says back.
#include "StopSignals.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

TEST(StopSignals, SignalsBecomeRequestsAndAClosedPipeOrAHangUpEndsNothing) {
    TStopRequests requests;
    InstallStopSignals(requests);
#ifdef _WIN32
    GTEST_SKIP() << "console events are not sent to a program without a console";
#else
    // Either would end the program where it stands.
    ASSERT_EQ(::raise(SIGPIPE), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(requests.Count(), 0u);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_EQ(::write(fds[1], "x", 1), -1) << "a write to a pipe nobody reads fails, and that is all";
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);

    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(requests.Count(), 1u);
    EXPECT_EQ(requests.Cause(), TStopCause::Interrupt);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(requests.Count(), 2u);
    EXPECT_EQ(requests.Cause(), TStopCause::Terminate);
#endif
}

TEST(StopRule, ExitStatusAndTimeLeftAsSaid) {
    EXPECT_EQ(StopExitStatus(TStopCause::Interrupt), 130);
    EXPECT_EQ(StopExitStatus(TStopCause::Terminate), 143);
    const struct {
        uint32_t ms;
        const char* said;
    } rows[] = {
        {0, "約10秒"},      {9'500, "約10秒"},  {10'001, "約15秒"}, {61'000, "約65秒"},
        {94'000, "約95秒"}, {95'000, "約2分"},  {150'000, "約3分"}, {3'600'000, "約60分"},
    };
    for (const auto& r : rows) EXPECT_EQ(AboutText(r.ms), r.said) << r.ms;
}
