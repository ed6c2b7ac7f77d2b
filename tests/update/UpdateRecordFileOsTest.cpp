// The update record's file without Qt: the folder it lives in, and rows
// appended under a Japanese folder that is made on the way.
#include "CsvReader.h"
#include "TestFiles.h"
#include "UpdateRecord.h"
#include "UpdateRecordFileOs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
// The port is the one value that differs between calls, so a test can tell by the fourth field
// which append made a row. The time comes from the real clock, so a check on it can compare its
// shape but not its value.
TUpdateRecord Sample(const std::string& port) {
    TUpdateRecord r;
    r.finishedAt = RecordTimestampNow();
    r.program = "zk4update-cli";
    r.version = "1.0.0";
    r.port = port;
    r.bitRate = 19200;
    r.model = "M515V7";
    r.ok = true;
    return r;
}
} // namespace

#ifndef _WIN32
// The current folder is an argument, so the expected paths don't depend on where the test runs. An
// empty first value falls back to .local/share under the home folder; a relative one is put under
// the current folder, so "rel/share" in /work gives /work/rel/share. Dots and a trailing slash are
// gone from the result.
TEST(RecordFolder, WhereThePosixProgramsHaveAlwaysKeptIt) {
    struct Row {
        const char *xdg, *home, *current, *folder;
    };
    // clang-format off
    const Row rows[] = {
        {"",            "/home/tech",  "/work", "/home/tech/.local/share"},
        {"",            "/home/tech/", "/work", "/home/tech/.local/share"},
        {"/data/share/", "/home/tech", "/work", "/data/share"},
        {"/a/./b/../c", "/home/tech",  "/work", "/a/c"},
        {"rel/share",   "/home/tech",  "/work", "/work/rel/share"},
        {"",            "",            "/work", "/.local/share"},
        {"",            "tech",        "/work", "/work/tech/.local/share"},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(PosixDataFolder(r.xdg, r.home, r.current), r.folder) << r.xdg << " | " << r.home;
}
#endif

TEST(RecordFolder, TheDefaultFileIsInTheApplicationDataFolder) {
    const std::string path = DefaultRecordPath();
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    ASSERT_TRUE(appData);
    EXPECT_EQ(path, std::string(appData) + "\\zk4update\\zk4update-record.csv");
#else
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // unset is passed on as empty.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    EXPECT_EQ(path, PosixDataFolder(xdg ? xdg : "", home ? home : "", Utf8(fs::current_path())) +
                        "/zk4update/zk4update-record.csv");
#endif
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
}

TEST(RecordFile, RowsGoIntoAFolderMadeOnTheWayAndAFileInTheWayIsNamed) {
    // A path built from u8 text is read as UTF-8 on every platform, so the Japanese name does not
    // depend on the code page.
    const fs::path dir = fs::temp_directory_path() / fs::path(u8"記録テスト-" + std::u8string(u8"os"));
    // Rows left by an interrupted run would be appended to and upset the count of three below.
    fs::remove_all(dir);
    const fs::path file = dir / fs::path(u8"記録") / "zk4update-record.csv";
    std::string error;
    ASSERT_TRUE(AppendRecordRow(Utf8(file), Sample("COM3"), error)) << error;
    // The second append finds the header already there and must not write another: one header and
    // two rows make three.
    ASSERT_TRUE(AppendRecordRow(Utf8(file), Sample("COM4"), error)) << error;
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = ReadCsv(text);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0), UpdateRecordColumns());
    EXPECT_EQ(rows->at(1)[3], "COM3");
    EXPECT_EQ(rows->at(2)[3], "COM4");
    // The clock's value can't be known beforehand, so the length is compared: 25 characters with
    // the offset written out.
    EXPECT_EQ(rows->at(2)[0].size(), std::string("2025-01-02T03:04:05+09:00").size()) << rows->at(2)[0];

    // A file where the folder should be.
    const fs::path blocker = dir / "file";
    // The temporary stream closes at the end of this statement, so the blocking file is complete
    // before the append meets it.
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(AppendRecordRow(Utf8(blocker / "record.csv"), Sample("COM5"), error));
    EXPECT_NE(error.find(Utf8(blocker)), std::string::npos) << error;
    fs::remove_all(dir);
}
