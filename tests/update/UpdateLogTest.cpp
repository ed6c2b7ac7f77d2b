// A log file per update: every line of the run, debug lines and hex traces
// included whatever the display flags say, under a name with the run's start,
// its port and its result; a file that cannot be made or written is said once
// and never stops the update. Whole runs in virtual time, first with files
// kept in memory (to make any of them fail at will), then on the disk through
// the operating system's adapter.
#include "UpdateLog.h"
#include "TestFiles.h"
#include "UpdateLogFileOs.h"
#include "UpdateRecord.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Files in memory: each a name and its text; a file that is not finished
// goes when its object goes, as on the disk.
struct MemoryFiles : IUpdateLogFiles {
    struct File : IUpdateLogFile {
        File(MemoryFiles& owner, std::string name) : owner(owner), name(std::move(name)) {}
        ~File() override {
            if (!finished) owner.files.erase(name);
        }
        bool Append(const std::string& text, std::string& error) override {
            if (owner.failAfterAppends >= 0 && owner.appends++ >= owner.failAfterAppends) {
                error = "No space left on device";
                return false;
            }
            owner.files[name] += text;
            return true;
        }
        bool Finish(const std::string& final, std::string& path, std::string& error) override {
            finished = true;
            path = "/logs/" + name;
            if (owner.files.count(final)) {
                error = "taken";
                return false;
            }
            owner.files[final] = owner.files[name];
            owner.files.erase(name);
            name = final;
            path = "/logs/" + final;
            return true;
        }
        MemoryFiles& owner;
        std::string name;
        bool finished = false;
    };

    std::string LocalTimeStamp() override { return "20261215-103000"; }
    std::unique_ptr<IUpdateLogFile> Create(const std::string& folder, const std::string& name,
                                           std::string& error) override {
        folders.push_back(folder);
        if (refuseCreate) {
            error = "No such file or directory";
            return nullptr;
        }
        files[name];
        return std::make_unique<File>(*this, name);
    }

    std::map<std::string, std::string> files;
    std::vector<std::string> folders;
    bool refuseCreate = false;
    int failAfterAppends = -1; // appends that succeed before every later one fails (-1: none fails)
    int appends = 0;
};

Lines SplitCrLf(const std::string& text) {
    Lines lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no line break>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

bool StartsWith(const std::string& s, const std::string& start) { return s.rfind(start, 0) == 0; }

size_t CountStarting(const Lines& lines, const std::string& start) {
    return size_t(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, start); }));
}

// `part` appears in `whole` in its order (other lines between allowed).
bool InOrder(const Lines& part, const Lines& whole) {
    auto it = whole.begin();
    for (const std::string& line : part) {
        it = std::find(it, whole.end(), line);
        if (it == whole.end()) return false;
        ++it;
    }
    return true;
}

struct LoggedRun {
    explicit LoggedRun(std::function<void(RigDevice&)> fault = {}) {
        RigDevice& dev = rig.AddDevice("COM1");
        if (fault) fault(dev);
        rig.CreateController();
        EXPECT_TRUE(rig.Startup().found);
        EXPECT_FALSE(rig.state.Loose.fDispDebugInfo) << "the debug display is off";
        from = rig.pane.lines.size();
    }
    void Update(IUpdateLogFiles& files, const std::string& folder) {
        rig.update.Options.logDir = folder;
        rig.update.Options.logFiles = &files;
        rig.Update();
    }
    Lines Shown() const { return Lines(rig.pane.lines.begin() + std::ptrdiff_t(from), rig.pane.lines.end()); }

    UpdateRig rig;
    size_t from = 0;
};

struct TempDir {
    TempDir() {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() / ("zk4-log-" + std::to_string(counter++) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path)) names.push_back(Utf8(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};
} // namespace

TEST(UpdateLogName, PortsBecomePartsOfAFileName) {
    const std::pair<std::string, std::string> rows[] = {
        {"COM3", "COM3"},
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/3", "pts_3"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "serial_by-id_usb-FTDI_FT232R-if00-port0"},
        {"\\\\.\\COM10", "COM10"},
        {"../up", "_._up"},
        {"COM 3:x", "COM_3_x"},
        {"", "port"},
        {"/dev/" + std::string(100, 'a'), std::string(64, 'a')},
    };
    for (const auto& [port, part] : rows) EXPECT_EQ(LogFilePortPart(port), part) << port;
    EXPECT_EQ(UpdateLogFileName("20261215-103000", "/dev/ttyUSB0", "OK"), "20261215-103000_ttyUSB0_OK.log");
    EXPECT_EQ(NumberedLogName("a_OK.log", 1), "a_OK.log");
    EXPECT_EQ(NumberedLogName("a_OK.log", 3), "a_OK-3.log");
}

// Each row: a run and the name its file gets with its result.
TEST(UpdateLog, EveryRunWritesItsWholeLogUnderItsResult) {
    struct Row {
        const char* what;
        std::function<void(RigDevice&)> fault;
        const char* name;
    };
    const Row rows[] = {
        {"OK", {}, "20261215-103000_COM1_OK.log"},
        {"NG at the erase", [](RigDevice& d) { d.boot->config.refuseEraseAddress = 0xFFFD0000u; },
         "20261215-103000_COM1_NG.log"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LoggedRun run(row.fault);
        MemoryFiles files;
        run.Update(files, "/logs");
        ASSERT_EQ(files.files.size(), 1u);
        ASSERT_EQ(files.files.count(row.name), 1u);
        EXPECT_EQ(files.folders, Lines{"/logs"});
        EXPECT_EQ(run.rig.update.Outcome.logFile, std::string("/logs/") + row.name);
        // The record's row names it in its column.
        const std::string recordRow = UpdateRecordRow(RecordOfUpdate(*run.rig.win, run.rig.update, "built-in"));
        EXPECT_NE(recordRow.find(std::string(",/logs/") + row.name + ","), std::string::npos) << recordRow;

        const Lines file = SplitCrLf(files.files[row.name]);
        const Lines shown = run.Shown();
        EXPECT_TRUE(InOrder(Lines(shown.begin(), shown.end() - 1), file))
            << "every line shown is in the file, in order";
        EXPECT_EQ(CountStarting(shown, "TX: ") + CountStarting(shown, "CRC Data"), 0u)
            << "the pane shows no debug line";
        EXPECT_GT(CountStarting(file, "TX: "), 10u) << "the file holds the hex traces";
        EXPECT_GT(CountStarting(file, "RX: "), 10u);
        EXPECT_GE(CountStarting(file, "SPEED :"), 1u) << "and the debug lines";
        // Up to the advice of the result; then the pane names the file.
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.back(), "ログファイル: /logs/" + std::string(row.name));
        EXPECT_EQ(file.back(), shown[shown.size() - 2]);
        EXPECT_EQ(CountStarting(file, "TX: 60 10 **"), size_t(CountStarting(file, "TX: 60 10 "))) << "ID codes masked";
    }
}

TEST(UpdateLog, FilesThatCannotBeWrittenNeverStopTheUpdate) {
    {
        SCOPED_TRACE("the folder is missing");
        LoggedRun run;
        MemoryFiles files;
        files.refuseCreate = true;
        run.Update(files, "/nowhere");
        const Lines shown = run.Shown();
        EXPECT_EQ(run.rig.result.label1, "OK");
        EXPECT_EQ(CountStarting(shown, "ログファイルを作成できません: /nowhere (No such file or directory)"), 1u);
        EXPECT_TRUE(run.rig.update.Outcome.logFile.empty());
    }
    {
        SCOPED_TRACE("the disk fills up during the write");
        LoggedRun run;
        MemoryFiles files;
        files.failAfterAppends = 200;
        run.Update(files, "/logs");
        EXPECT_EQ(run.rig.result.label1, "OK");
        const Lines shown = run.Shown();
        EXPECT_EQ(CountStarting(shown, "ログファイルに書き込めません (No space left on device)。ここまでを "
                                       "/logs/20261215-103000_COM1_incomplete.log に残し"),
                  1u)
            << "said once";
        // What was written stays, under a name that says it is incomplete,
        // and the run names it as its log file (the record and the result too).
        ASSERT_EQ(files.files.size(), 1u);
        const std::string kept = "20261215-103000_COM1_incomplete.log";
        ASSERT_EQ(files.files.count(kept), 1u);
        const Lines file = SplitCrLf(files.files[kept]);
        EXPECT_EQ(file.size(), 200u) << "every line up to the failed one";
        EXPECT_TRUE(std::find(file.begin(), file.end(), "ボーレート変更 : OK") != file.end());
        EXPECT_EQ(run.rig.update.Outcome.logFile, "/logs/" + kept);
        EXPECT_EQ(shown.back(), "ログファイル: /logs/" + kept);
        EXPECT_NE(UpdateRecordRow(RecordOfUpdate(*run.rig.win, run.rig.update, "built-in")).find(",/logs/" + kept + ","),
                  std::string::npos);
        EXPECT_EQ(run.rig.cont->LogTap, nullptr);
    }
}

TEST(UpdateLogOnDisk, FilesAreNamedByResultAndNeverReplaceAFile) {
    TempDir dir;
    TOsUpdateLogFiles files;
    // Another run's file under the name this run's would get.
    const std::string stamp = files.LocalTimeStamp();
    std::ofstream(dir.path / (stamp + "_COM1_OK.log"), std::ios::binary) << "another run";
    LoggedRun run;
    run.Update(files, Utf8(dir.path));
    EXPECT_EQ(run.rig.result.label1, "OK");

    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 2u) << "no unfinished file is left";
    EXPECT_EQ(ReadAll(dir.path / (stamp + "_COM1_OK.log")), "another run");
    // The same second may have passed while the update ran.
    const std::string mine = names[0] == stamp + "_COM1_OK.log" ? names[1] : names[0];
    EXPECT_TRUE(StartsWith(mine, stamp.substr(0, 8))) << mine;
    EXPECT_NE(mine.find("_COM1_OK"), std::string::npos) << mine;
    EXPECT_EQ(run.rig.update.Outcome.logFile, Utf8(dir.path / mine));
    const std::string text = ReadAll(dir.path / mine);
    EXPECT_NE(text.find("アップデートが正常に終了しました。\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nTX: "), std::string::npos);
}

TEST(UpdateLogOnDisk, ExclusiveNamesAndNoFileLeftBehind) {
    TempDir dir;
    TOsUpdateLogFiles files;
    const std::string folder = Utf8(dir.path);
    std::string error;
    auto a = files.Create(folder, "x_unfinished.log", error);
    auto b = files.Create(folder, "x_unfinished.log", error);
    ASSERT_TRUE(a && b) << error;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x_unfinished-2.log", "x_unfinished.log"}));
    ASSERT_TRUE(a->Append("one\r\n", error)) << error;
    std::string path;
    ASSERT_TRUE(a->Finish("x_OK.log", path, error)) << error;
    EXPECT_EQ(path, Utf8(dir.path / "x_OK.log"));
    ASSERT_TRUE(b->Finish("x_OK.log", path, error)) << error;
    EXPECT_EQ(path, Utf8(dir.path / "x_OK-2.log"));
    EXPECT_EQ(ReadAll(dir.path / "x_OK.log"), "one\r\n");
    // A file given up before its result is removed.
    auto c = files.Create(folder, "y_unfinished.log", error);
    ASSERT_TRUE(c);
    c.reset();
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"x_OK-2.log", "x_OK.log"}));

    // No folder there, or a file in its place.
    EXPECT_FALSE(files.Create(Utf8(dir.path / "missing"), "z.log", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(files.Create(Utf8(dir.path / "x_OK.log"), "z.log", error));
#ifndef _WIN32
    // A symbolic link planted at the name is passed over; its target is untouched.
    fs::create_symlink(dir.path / "target", dir.path / "l.log");
    auto d = files.Create(folder, "l.log", error);
    ASSERT_TRUE(d);
    EXPECT_FALSE(fs::exists(dir.path / "target"));
    EXPECT_TRUE(fs::exists(dir.path / "l-2.log"));
#endif
}

#ifndef _WIN32
// A disk that fills up, as the process sees it: a file size limit makes
// write(2) fail part way through the run.
TEST(UpdateLogOnDisk, AFullDiskIsSaidOnceAndTheUpdateCompletes) {
    TempDir dir;
    TOsUpdateLogFiles files;
    LoggedRun run;
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    run.Update(files, Utf8(dir.path));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(run.rig.result.label1, "OK");
    EXPECT_EQ(CountStarting(run.Shown(), "ログファイルに書き込めません (File too large)"), 1u);
    // The 8192 bytes written stay under the incomplete name.
    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with("_COM1_incomplete.log")) << names[0];
    EXPECT_EQ(run.rig.update.Outcome.logFile, Utf8(dir.path / names[0]));
    const std::string text = ReadAll(dir.path / names[0]);
    EXPECT_EQ(text.size(), 8192u);
    EXPECT_NE(text.find("\r\nTX: "), std::string::npos) << "its lines as they were written";
}
#endif
