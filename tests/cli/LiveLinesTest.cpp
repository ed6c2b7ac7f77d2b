// The live lines and what ConsoleWrite writes around them, on a
// pseudo-terminal of a set size read through the screen model: log lines go
// above the live lines and the lines come back below them, lines are cut to
// the width (Japanese two columns each), no more lines than the terminal has
// rows, a line the log left open keeps the live lines away until it ends.
// In one process, in milliseconds.
#include "ConsoleWrite.h"
#include "TerminalScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {
// A terminal of `columns` x `rows`, written through a FILE*, read into a screen.
class Terminal {
  public:
    Terminal(int columns, int rows) : screen_(columns, rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) == 0) file_ = ::fdopen(slave, "w");
    }
    ~Terminal() {
        ConsoleLiveHide();
        if (file_) std::fclose(file_);
        if (master_ >= 0) ::close(master_);
    }
    std::FILE* File() const { return file_; }
    // The screen once everything written has arrived.
    const TerminalScreen& Screen() {
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            screen_.Feed(std::string_view(buf, size_t(n)));
        }
        return screen_;
    }
    std::vector<std::string> Rows() { return Screen().Rows(); }

  private:
    int master_ = -1;
    std::FILE* file_ = nullptr;
    TerminalScreen screen_;
};

using Rows = std::vector<std::string>;
} // namespace

TEST(LiveLines, LogLinesGoAboveThemAndTheyComeBackBelow) {
    Terminal t(30, 10);
    ASSERT_NE(t.File(), nullptr);
    ConsoleLiveShow(t.File(), {"COM3  ライト  45%", "COM4  イレース  10%"});
    ConsoleWrite(t.File(), "[COM3] イレース       : OK\n");
    ConsoleWrite(t.File(), "[COM4] ID照合         : OK\n");
    EXPECT_EQ(t.Rows(), (Rows{"[COM3] イレース       : OK", "[COM4] ID照合         : OK", "COM3  ライト  45%",
                              "COM4  イレース  10%"}));
    // Redrawn in place, one line fewer: nothing of the old lines stays.
    ConsoleLiveShow(t.File(), {"COM3  ベリファイ"});
    EXPECT_EQ(t.Rows(), (Rows{"[COM3] イレース       : OK", "[COM4] ID照合         : OK", "COM3  ベリファイ"}));
    // A log line wider than the terminal wraps above the live line; the
    // live line itself is cut.
    ConsoleLiveShow(t.File(), {"ボーレート変更  全体 3%  残り 約2分20秒"});
    ConsoleWrite(t.File(), "内蔵のROMデータはデモ用イメージです\n");
    const TerminalScreen& s = t.Screen();
    const Rows rows = s.Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2] + rows[3], "内蔵のROMデータはデモ用イメージです");
    EXPECT_EQ(rows[4], "ボーレート変更  全体 3%  残り") << "29 columns at most";
    EXPECT_LE(s.RowColumns(4), 29);
    ConsoleLiveHide();
    EXPECT_EQ(t.Rows().back(), "");
    EXPECT_EQ(t.Screen().CursorColumn(), 0);
}

TEST(LiveLines, NoMoreLinesThanTheTerminalHasRows) {
    Terminal t(20, 5);
    ASSERT_NE(t.File(), nullptr);
    ConsoleWrite(t.File(), "log\n");
    ConsoleLiveShow(t.File(), {"COM1  a", "COM2  b", "COM3  c", "COM4  d", "COM5  e", "COM6  f", "COM7  g"});
    EXPECT_EQ(t.Rows(), (Rows{"log", "COM1  a", "COM2  b", "COM3  c", "(+4)"}));
    ConsoleLiveShow(t.File(), {"COM1  a"});
    EXPECT_EQ(t.Rows(), (Rows{"log", "COM1  a"}));
}

TEST(LiveLines, ALineLeftOpenKeepsThemAwayUntilItEnds) {
    Terminal t(40, 10);
    ASSERT_NE(t.File(), nullptr);
    ConsoleLiveShow(t.File(), {"ライト  45%"});
    ConsoleWrite(t.File(), "続けますか? ");
    ConsoleLiveShow(t.File(), {"ライト  46%"});
    EXPECT_EQ(t.Rows(), (Rows{"続けますか?"})) << "the line is not drawn after the open text";
    ConsoleWrite(t.File(), "はい\n");
    EXPECT_EQ(t.Rows(), (Rows{"続けますか? はい", "ライト  46%"}));
}

TEST(LiveLines, AVeryNarrowTerminalGetsNothingThatWraps) {
    for (int columns : {1, 2, 3}) {
        SCOPED_TRACE(columns);
        Terminal t(columns, 10);
        ASSERT_NE(t.File(), nullptr);
        ConsoleLiveShow(t.File(), {"ライト  45%", "x"});
        const TerminalScreen& s = t.Screen();
        EXPECT_TRUE(s.WrappedTexts().empty());
        EXPECT_TRUE(s.Unknown().empty());
    }
}
