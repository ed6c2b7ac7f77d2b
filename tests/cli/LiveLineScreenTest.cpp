// What a person reads in the terminal while zk4update-cli updates zk4sim in
// real time: the program on a pseudo-terminal of a set size, its output fed
// to a model of the screen (TerminalScreen.h), the screen's text asserted at
// several moments and at the end, never the bytes. The live line sits below
// the log and never glues itself to a log line, never wraps, and is gone at
// the end; with several ports each has its own line. Runs are short: a small
// image, a short reset wait, a simulator that answers at once.
#include "CliRunSupport.h"
#include "TerminalScreen.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace clitest;

// A row of the screen as a pattern (the whole row).
bool RowIs(const std::string& row, const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(pattern)))
        .match(QString::fromStdString(row))
        .hasMatch();
}

// A live line of a single run: "ライト  45%  全体 52%  残り 約1分05秒".
const char* const kLeft = "  残り 約(\\d+分\\d\\d|\\d+)秒";
std::string LivePattern(const std::string& step, bool gauge) {
    return step + (gauge ? "  \\d+%" : "") + "  全体 \\d+%" + kLeft;
}

// A moment of the run: the first screen on which `when` holds is kept.
struct Moment {
    const char* name;
    std::function<bool(const TerminalScreen&)> when;
    bool seen = false;
    std::vector<std::string> rows = {};
    int cursorRow = 0;
};

struct ScreenRun {
    int exitCode = -1;
    std::vector<std::string> rows; // at the end
    std::vector<std::string> wrapped, unknown;
    std::string bytes;
};

// zk4update-cli on a pseudo-terminal of `columns` x 40 as its controlling
// terminal; standard output and standard error both on it, or standard error
// into `errFile`.
ScreenRun RunOnScreen(const QStringList& args, int columns, std::vector<Moment>& moments, const QString& errFile = {}) {
    std::vector<std::string> argv = {ZK4_CLI_PATH};
    for (const QString& a : args + QStringList{QStringLiteral("--config"), kConfig}) argv.push_back(a.toStdString());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string err = errFile.toStdString();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 40;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (!err.empty()) {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
        }
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ScreenRun run;
    if (pid < 0) return run;
    TerminalScreen screen(columns, 40);
    auto look = [&] {
        for (Moment& m : moments) {
            if (m.seen || !m.when(screen)) continue;
            m.seen = true;
            m.rows = screen.Rows();
            m.cursorRow = screen.CursorRow();
        }
    };
    QElapsedTimer t;
    t.start();
    int status = 0;
    bool ended = false;
    while (t.elapsed() < 120000) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) {
                run.bytes.append(buf, size_t(n));
                screen.Feed(std::string_view(buf, size_t(n)), look);
                continue;
            }
        }
        // Nothing more to read (or its end): has it ended?
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            // What it wrote last.
            for (;;) {
                pollfd q{master, POLLIN, 0};
                char buf[4096];
                if (::poll(&q, 1, 50) <= 0) break;
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) break;
                run.bytes.append(buf, size_t(n));
                screen.Feed(std::string_view(buf, size_t(n)), look);
            }
            break;
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    run.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.rows = screen.Rows();
    run.wrapped = screen.WrappedTexts();
    run.unknown = screen.Unknown();
    return run;
}

std::string Join(const std::vector<std::string>& rows) {
    std::string text;
    for (const auto& r : rows) text += "|" + r + "\n";
    return text;
}

// The rows from the first one that is `first` to the end.
std::vector<std::string> From(const std::vector<std::string>& rows, const std::string& first) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == first) return {rows.begin() + std::ptrdiff_t(i), rows.end()};
    return {};
}

// What every run's screen must show: no live text left anywhere at the end,
// no live line that ever wrapped, nothing the model could not read.
void ExpectCleanScreen(const ScreenRun& run) {
    EXPECT_EQ(run.unknown, std::vector<std::string>{});
    for (const std::string& row : run.rows) {
        EXPECT_EQ(row.find("全体"), std::string::npos) << "left behind: " << row;
        EXPECT_EQ(row.find("残り"), std::string::npos) << "left behind: " << row;
    }
    for (const std::string& row : run.wrapped) EXPECT_EQ(row.find("全体"), std::string::npos) << "wrapped: " << row;
}

// The cursor's row, and the one above it, on a moment's screen.
const std::string& At(const Moment& m, int fromCursor) {
    static const std::string none;
    const int r = m.cursorRow + fromCursor;
    return r >= 0 && r < int(m.rows.size()) ? m.rows[size_t(r)] : none;
}

bool CursorRowIs(const TerminalScreen& s, const std::string& pattern) {
    return RowIs(s.Row(size_t(s.CursorRow())), pattern.c_str());
}

struct LiveLineScreen : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The built-in image's first 8 KB as S-records: a write of 32 units.
    void SmallImage() { ASSERT_FALSE(WriteSmallImage(File("small.mot"), 8192).isEmpty()); }
    QStringList UpdateArgs() const {
        return {QStringLiteral("--image"),  File("small.mot"),  QStringLiteral("--res-wait"), QStringLiteral("200"),
                QStringLiteral("--record"), File("record.csv"), QStringLiteral("--yes")};
    }
};
} // namespace

TEST(TerminalScreenModel, ReadsWhatATerminalShows) {
    struct Case {
        const char* name;
        int columns;
        std::string bytes;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"a line erased in place", 20, "abc\r\033[Kxy\r\n", {"xy", ""}},
        {"wrap at the width, the cursor waiting on the last column", 4, "abcd\r\033[Ke", {"e"}},
        {"wrap on the next character", 4, "abcde", {"abcd", "e"}},
        {"a wide character does not fit the last column",
         5,
         "ab\xe3\x83\xa9\xe3\x82\xa4",
         {"ab\xe3\x83\xa9", "\xe3\x82\xa4"}},
        {"two live lines erased from below", 10, "log\r\nA1\r\nB2\033[1A\r\033[J", {"log", ""}},
        {"cursor up stops at the top", 10, "a\r\nb\033[5A\rX", {"X", "b"}},
        {"erase below keeps what is above", 10, "one\r\ntwo\r\nthree\033[1A\r\033[Jnew\r\n", {"one", "new", ""}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TerminalScreen s(k.columns, 3);
        s.Feed(k.bytes);
        EXPECT_EQ(s.Rows(), k.rows);
        EXPECT_TRUE(s.Unknown().empty());
    }
    TerminalScreen wide(10, 3);
    wide.Feed("\xe5\x85\xa8\xe4\xbd\x93 52%"); // 全体 52%
    EXPECT_EQ(wide.RowColumns(0), 8) << "two columns each for the kanji";
}

TEST_F(LiveLineScreen, AnOkUpdateShowsItsLogCleanWithTheLiveLineBelowIt) {
    SmallImage();
    Sim sim({}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    std::vector<Moment> moments = {
        {"the first step",
         [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("ボーレート変更", false)); }},
        {"the write", [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("ライト", true)); }},
        {"the way back", [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("ボーレート復元", false)); }},
    };
    const ScreenRun run = RunOnScreen(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs(), 100, moments);
    ASSERT_EQ(run.exitCode, 0) << Join(run.rows);
    for (const Moment& m : moments) ASSERT_TRUE(m.seen) << m.name << "\n" << Join(run.rows);
    // The live line below the log, the log rows whole.
    EXPECT_EQ(At(moments[0], -1), "");
    EXPECT_EQ(At(moments[0], -2), "Module : M515V7");
    EXPECT_EQ(At(moments[1], -1), "イレース       : OK");
    EXPECT_EQ(At(moments[1], -2), "ID照合         : OK");
    EXPECT_EQ(At(moments[2], -1), "電源再投入後OKを押してください。") << "the notice, answered (--yes)";
    ExpectCleanScreen(run);
    // The whole screen at the end, row by row.
    const std::vector<std::string> end = From(run.rows, "ROM Version : ZK4V1.00A");
    const std::vector<const char*> expected = {"ROM Version : ZK4V1.00A",
                                               "Find ZK4 R/W",
                                               "PORT   : \\d+",
                                               "Speed  : 19200",
                                               "Module : M515V7",
                                               "",
                                               "ボーレート変更 : OK",
                                               "書込設定       : OK",
                                               "ID照合         : OK",
                                               "イレース       : OK",
                                               "ライト         : OK",
                                               "ベリファイ     : OK",
                                               "\\[電源再投入\\] R/Wの電源を入れ直してください。",
                                               "電源再投入後OKを押してください。",
                                               "ボーレート復元 : OK",
                                               "",
                                               "ROM Verision : DEMO-1.00",
                                               "アップデートが正常に終了しました。",
                                               "",
                                               ""};
    ASSERT_EQ(end.size(), expected.size()) << Join(run.rows);
    for (size_t i = 0; i < end.size(); ++i) EXPECT_TRUE(RowIs(end[i], expected[i])) << i << ": " << end[i];
}

TEST_F(LiveLineScreen, AnNgUpdateWithOnlyStandardOutputOnTheTerminal) {
    // Standard error goes to a file: the live line is drawn on standard
    // output, between the log's lines.
    SmallImage();
    Sim sim({QStringLiteral("--refuse-erase-address"), QStringLiteral("0xFFFF0000")}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    std::vector<Moment> moments = {
        {"the erase", [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("イレース", false)); }},
        {"the way back after NG",
         [](const TerminalScreen& s) {
             return CursorRowIs(s, LivePattern("ボーレート復元", false)) && s.CursorRow() > 0 &&
                    s.Row(size_t(s.CursorRow() - 1)) == "イレース       : NG";
         }},
    };
    const ScreenRun run =
        RunOnScreen(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs(), 100, moments, File("err.txt"));
    ASSERT_EQ(run.exitCode, 1) << Join(run.rows);
    for (const Moment& m : moments) ASSERT_TRUE(m.seen) << m.name << "\n" << Join(run.rows);
    EXPECT_EQ(At(moments[0], -1), "ID照合         : OK");
    ExpectCleanScreen(run);
    const std::vector<std::string> end = From(run.rows, "イレース       : NG");
    const std::vector<std::string> expected = {"イレース       : NG",
                                               "ボーレート復元 : OK",
                                               "アップデートに失敗しました。",
                                               "",
                                               "ソフトを終了し、R/Wの電源を入れ直してください。",
                                               "再度ソフトを起動し、もう一度書き込みを行ってください。",
                                               ""};
    EXPECT_EQ(end, expected) << Join(run.rows);
    // Standard error is a file: no line-drawing there.
    QFile err(File("err.txt"));
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    const QByteArray errors = err.readAll();
    EXPECT_FALSE(errors.contains('\r') || errors.contains('\x1b')) << errors.toStdString();
    EXPECT_TRUE(errors.contains("[電源再投入]"));
}

TEST_F(LiveLineScreen, ABackupOfASmallImageShowsItsOwnProgress) {
    SmallImage();
    Sim sim({}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    std::vector<Moment> moments = {
        {"the backup", [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("バックアップ", true)); }},
        {"the write after it", [](const TerminalScreen& s) { return CursorRowIs(s, LivePattern("ライト", true)); }},
    };
    const ScreenRun run = RunOnScreen(
        QStringList{QStringLiteral("--port"), sim.Path(), QStringLiteral("--backup"), File("old.mot")} + UpdateArgs(),
        100, moments);
    ASSERT_EQ(run.exitCode, 0) << Join(run.rows);
    for (const Moment& m : moments) ASSERT_TRUE(m.seen) << m.name << "\n" << Join(run.rows);
    EXPECT_EQ(At(moments[0], -1), "ID照合         : OK");
    ExpectCleanScreen(run);
    // The backup's own lines, whole, between the ID check and the erase
    // (the file's name may wrap at the width: the rows up to the CRC).
    const std::vector<std::string> end = From(run.rows, "ID照合         : OK");
    ASSERT_GE(end.size(), 5u) << Join(run.rows);
    EXPECT_EQ(end[1].rfind("保存先: ", 0), 0u) << Join(end);
    size_t crc = 2;
    while (crc < end.size() && end[crc].rfind("CRC: ", 0) != 0) ++crc;
    ASSERT_LT(crc + 2, end.size()) << Join(end);
    EXPECT_TRUE(RowIs(end[crc], "CRC: [0-9A-F]{4}"));
    EXPECT_EQ(end[crc + 1], "バックアップ   : OK");
    EXPECT_EQ(end[crc + 2], "イレース       : OK");
    EXPECT_TRUE(QFile::exists(File("old.mot")));
}

TEST_F(LiveLineScreen, TwoPortsKeepOneLineEachOnANarrowTerminal) {
    // 40 columns: each reader/writer's line is cut to fit, and the lines
    // are redrawn in place below the two logs. COM31's line takes its wire
    // time (its write lasts seconds), COM32's answers at once.
    SmallImage();
    Sim a({QStringLiteral("--line-rate")}, File("a.bin")), b({}, File("b.bin"));
    ASSERT_FALSE(a.Path().isEmpty() || b.Path().isEmpty());
    const QString map = QStringLiteral("COM31=%1,COM32=%2").arg(a.Path(), b.Path());
    auto twoLines = [](const TerminalScreen& s, const char* a, const char* b) {
        const int r = s.CursorRow();
        return r > 0 && RowIs(s.Row(size_t(r - 1)), a) && RowIs(s.Row(size_t(r)), b);
    };
    std::vector<Moment> moments = {
        {"both updating",
         [&](const TerminalScreen& s) { return twoLines(s, "COM31  \\S+  .*全体.*", "COM32  \\S+  .*全体.*"); }},
        {"one writing",
         [&](const TerminalScreen& s) { return twoLines(s, "COM31  ライト  \\d+%  全体.*", "COM32  .*"); }},
    };
    const ScreenRun run = RunOnScreen(
        QStringList{QStringLiteral("--port-map"), map, QStringLiteral("--ports"), QStringLiteral("COM31,COM32")} +
            UpdateArgs(),
        40, moments);
    ASSERT_EQ(run.exitCode, 0) << Join(run.rows);
    for (const Moment& m : moments) ASSERT_TRUE(m.seen) << m.name << "\n" << Join(run.rows);
    for (const Moment& m : moments) {
        // The two lines fit in 39 columns, and the log above them is whole.
        for (int k = -1; k <= 0; ++k) {
            const std::string& line = At(m, k);
            TerminalScreen one(40, 2);
            one.Feed(line);
            EXPECT_LE(one.RowColumns(0), 39) << line;
            EXPECT_EQ(one.Rows().size(), 1u) << line;
        }
        for (int r = 0; r < m.cursorRow - 1; ++r) {
            const std::string& row = m.rows[size_t(r)];
            EXPECT_EQ(row.find("全体"), std::string::npos) << m.name << ": " << row;
        }
    }
    ExpectCleanScreen(run);
    for (const char* port : {"COM31", "COM32"}) {
        for (const char* step :
             {"ボーレート変更 : OK", "イレース       : OK", "ライト         : OK", "ボーレート復元 : OK"}) {
            const std::string row = std::string("[") + port + "] " + step;
            EXPECT_NE(std::find(run.rows.begin(), run.rows.end(), row), run.rows.end()) << row << "\n"
                                                                                        << Join(run.rows);
        }
    }
    // The summary at the end (wrapped at 40 columns), with nothing after it.
    EXPECT_NE(
        std::find_if(run.rows.begin(), run.rows.end(), [](const std::string& r) { return r.rfind("Port ", 0) == 0; }),
        run.rows.end())
        << Join(run.rows);
}
