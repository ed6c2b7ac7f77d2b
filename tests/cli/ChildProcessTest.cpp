// The worker processes' adapter: input, output and the way a child ended, on
// every system the command line runs on (under Wine too).
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace {
// Both streams are joined in order of arrival and the Ended event is kept whole. endedAfterOutput
// starts true and turns false only when data follows that event, so it proves something only
// together with `ended`: a child that never ended leaves it true.
struct Outcome {
    std::string out, err;
    bool ended = false, endedAfterOutput = true;
    TChildGroup::Event end;
};

// Runs the group until every child has ended (at most 60 s).
std::map<size_t, Outcome> RunAll(TChildGroup& group) {
    std::map<size_t, Outcome> r;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline is looked at between calls of Wait and keeps a hung child from holding up the
    // test run. When it passes, the map is returned as far as it got, without an Ended event for
    // the hung child.
    while (group.Running() && std::chrono::steady_clock::now() < stop) {
        for (const auto& e : group.Wait(200)) {
            Outcome& o = r[e.index];
            if (e.kind == TChildGroup::Event::Ended) {
                o.ended = true;
                o.end = e;
            } else {
                if (o.ended) o.endedAfterOutput = false;
                (e.kind == TChildGroup::Event::Output ? o.out : o.err) += e.data;
            }
        }
    }
    return r;
}

const std::string kHelper = ZK4_CHILD_HELPER;
} // namespace

TEST(ChildProcess, AnswersOnItsInputAndEndsWithItsStatusAfterItsOutput) {
    TChildGroup group;
    std::string error;
    const size_t i = group.Start(kHelper, {"echo"}, error);
    ASSERT_TRUE(error.empty()) << error;
    // The helper's echo waits in getline, so the line has to be sent before RunAll; otherwise
    // nothing would end the child until the deadline.
    ASSERT_TRUE(group.WriteInput(i, "go on\n"));
    auto r = RunAll(group);
    ASSERT_TRUE(r[i].ended);
    EXPECT_TRUE(r[i].endedAfterOutput);
    EXPECT_EQ(r[i].out, "out:go on\n");
    EXPECT_EQ(r[i].err, "err:go on\n");
    EXPECT_TRUE(r[i].end.started);
    EXPECT_FALSE(r[i].end.crashed);
    // The status 3 belongs to echo alone: the helper returns 64 for a mode it doesn't know.
    EXPECT_EQ(r[i].end.exitCode, 3);
    EXPECT_FALSE(group.WriteInput(i, "\n")) << "its input is closed once it has ended";
}

TEST(ChildProcess, TheEndOfItsInputReachesIt) {
    TChildGroup group;
    std::string error;
    const size_t i = group.Start(kHelper, {"echo"}, error);
    // No line is written here, so only the end of input releases the helper's getline. It leaves
    // an empty string, hence "out:" with nothing after it.
    group.CloseInput(i);
    auto r = RunAll(group);
    EXPECT_EQ(r[i].out, "out:\n");
    EXPECT_EQ(r[i].end.exitCode, 3);
}

TEST(ChildProcess, ArgumentsArriveWhole) {
    const std::vector<std::string> args = {"plain", "with blank", "", "quote \" inside", "trailing\\",
                                           "back\\\\slashes\\\" and quote", "C:\\Program Files\\x\\",
                                           "--record=記録.csv", "tab\there"};
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), args.begin(), args.end());
    TChildGroup group;
    std::string error;
    const size_t i = group.Start(kHelper, all, error);
    auto r = RunAll(group);
    std::string expected;
    for (const auto& a : args) expected += a + "\n";
    EXPECT_EQ(r[i].out, expected);
    EXPECT_EQ(r[i].end.exitCode, 0);
}

TEST(ChildProcess, SeveralAtOnceWithMuchOutputOnBothPipes) {
    TChildGroup group;
    std::string error;
    std::vector<size_t> children;
    // The helper writes 1 KiB to each pipe in turn. A group that emptied one pipe to its end
    // before reading the other could leave the child stuck on a full one.
    for (int k = 0; k < 4; ++k) children.push_back(group.Start(kHelper, {"big", "512"}, error));
    auto r = RunAll(group);
    for (size_t i : children) {
        EXPECT_EQ(r[i].out.size(), 512u * 1024u) << i;
        EXPECT_EQ(r[i].err.size(), 512u * 1024u) << i;
        EXPECT_EQ(r[i].end.exitCode, 0) << i;
    }
}

TEST(ChildProcess, ACrashAndAProgramThatCannotStartAreNoExitStatus) {
    TChildGroup group;
    std::string error;
    const size_t crash = group.Start(kHelper, {"crash"}, error);
    EXPECT_TRUE(error.empty()) << error;
    // A failed start still gives an index, and RunAll still gets an Ended event for it, with
    // `started` false.
    const size_t missing = group.Start(kHelper + ".no-such-program", {"echo"}, error);
    EXPECT_FALSE(error.empty());
    auto r = RunAll(group);
    EXPECT_TRUE(r[crash].end.started);
    EXPECT_TRUE(r[crash].end.crashed);
    EXPECT_TRUE(r[missing].ended);
    EXPECT_FALSE(r[missing].end.started);
}

TEST(ChildProcess, WindowsCommandLinesReadBackAsTheArguments) {
    struct Row {
        std::wstring arg, quoted;
    };
    // What CommandLineToArgvW and the C runtime read back as `arg`.
    const Row rows[] = {
        {L"plain", L"plain"},
        {L"with blank", L"\"with blank\""},
        {L"", L"\"\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"C:\\Program Files\\x\\", L"\"C:\\Program Files\\x\\\\\""},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"no\\blank\\", L"no\\blank\\"},
    };
    for (const Row& r : rows) EXPECT_EQ(WindowsCommandLine({r.arg}), r.quoted);
    EXPECT_EQ(WindowsCommandLine({L"prog", L"a b", L"c"}), L"prog \"a b\" c");
}
