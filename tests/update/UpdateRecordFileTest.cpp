// The update record's file: created with its byte-order mark and header,
// appended to under a lock by programs writing at once, and never losing a
// row to a crash in the middle of a write.
#include "CsvReader.h"
#include "UpdateRecord.h"
#include "UpdateRecordFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

TUpdateRecord Sample(const std::string& port, int n) {
    TUpdateRecord r;
    r.finishedAt = "2025-01-02T03:04:05+09:00";
    r.program = "zk4update-cli";
    r.version = "1.0.0";
    r.port = port;
    r.bitRate = 19200;
    r.model = "M515V7";
    r.romBefore = "ZK4V1.00A";
    r.romAfter = "DEMO-1.00";
    // A long field with commas and quotes, so that a row torn apart could not
    // pass for a whole one.
    r.image = "fw \"" + std::to_string(n) + "\", " + std::string(600, 'x') + ".mot";
    r.ok = n % 2 == 0;
    r.failedStep = r.ok ? "" : "イレース";
    r.durationMs = uint32_t(n * 1000);
    return r;
}

// What Python's csv module (an independent reader) makes of the file: the
// number of rows and of fields in each, or nothing when it is not at hand.
std::optional<std::string> PythonCsvShape(const QString& path) {
    const std::string cmd = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], newline='', "
                            "encoding='utf-8-sig'))); print(len(r), sorted(set(len(x) for x in r)))\" '" +
                            path.toStdString() + "' 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    if (::pclose(p) != 0 || n == 0) return std::nullopt;
    std::string out(buf, n);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct RecordFile : ::testing::Test {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("records/sub/zk4update-record.csv")); }
};
} // namespace

TEST_F(RecordFile, FirstRowCreatesTheFileWithBomAndHeader) {
    std::string error;
    ASSERT_TRUE(AppendUpdateRecord(Path(), Sample("COM3", 0), error)) << error;
    ASSERT_TRUE(AppendUpdateRecord(Path(), Sample("COM4", 1), error)) << error;
    const std::string text = ReadAll(Path());
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    const auto rows = ReadCsv(text);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0), UpdateRecordColumns());
    EXPECT_EQ(rows->at(1)[3], "COM3");
    EXPECT_EQ(rows->at(2)[3], "COM4");
    EXPECT_EQ(rows->at(2)[12], "イレース");
    if (const auto shape = PythonCsvShape(Path())) {
        EXPECT_EQ(*shape, "3 [" + std::to_string(UpdateRecordColumns().size()) + "]");
    }
}

TEST_F(RecordFile, TwoProgramsAppendingAtOnceKeepEveryRowWhole) {
    // Both programs start on a new file again and again: the first rows race
    // for the header.
    constexpr int Files = 20, Rows = 8;
    auto fileOf = [&](int k) { return dir.filePath(QStringLiteral("shared/record-%1.csv").arg(k)); };
    std::vector<pid_t> children;
    for (const char* port : {"COM3", "COM4"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string error;
            bool ok = true;
            for (int k = 0; k < Files; ++k)
                for (int n = 0; n < Rows; ++n)
                    ok = AppendUpdateRecord(fileOf(k), Sample(port, n), error) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int k = 0; k < Files; ++k) {
        SCOPED_TRACE(k);
        const auto rows = ReadCsv(ReadAll(fileOf(k)));
        ASSERT_TRUE(rows.has_value()) << "a torn row would break the quoting";
        ASSERT_EQ(rows->size(), size_t(1 + 2 * Rows)) << "one header, one row per append";
        EXPECT_EQ(rows->at(0), UpdateRecordColumns());
        std::set<std::string> seen;
        for (size_t i = 1; i < rows->size(); ++i) {
            const auto& f = rows->at(i);
            ASSERT_EQ(f.size(), UpdateRecordColumns().size()) << "row " << i;
            EXPECT_TRUE(seen.insert(f[3] + "/" + f[8]).second) << "row " << i << " twice";
        }
    }
    if (const auto shape = PythonCsvShape(fileOf(Files - 1))) {
        EXPECT_EQ(*shape, std::to_string(1 + 2 * Rows) + " [" + std::to_string(UpdateRecordColumns().size()) + "]");
    }
}

TEST_F(RecordFile, RowTornByACrashCostsNoEarlierRow) {
    std::string error;
    ASSERT_TRUE(AppendUpdateRecord(Path(), Sample("COM3", 0), error)) << error;
    // A crash in the middle of the next row: it ends inside a quoted field.
    const std::string torn = UpdateRecordRow(Sample("COM4", 1)).substr(0, 120);
    {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(torn.data(), qint64(torn.size()));
    }
    ASSERT_TRUE(AppendUpdateRecord(Path(), Sample("COM5", 2), error)) << error;
    const auto rows = ReadCsv(ReadAll(Path()));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ(rows->at(1).size(), UpdateRecordColumns().size());
    EXPECT_EQ(rows->at(1)[3], "COM3") << "the earlier row is untouched";
    EXPECT_EQ(rows->at(2)[3], "COM4") << "the torn row stays a row of its own";
    EXPECT_EQ(rows->at(3), ReadCsv(UpdateRecordRow(Sample("COM5", 2)))->front()) << "the new row is whole";
}

TEST_F(RecordFile, AFileBegunWithTheFirstHeaderGoesOnWithItsColumns) {
    // A record kept since before the two columns of what was kept: its
    // header and rows stay as they are, and new rows take its fourteen
    // columns, so every row fits the header.
    const std::string before = "\xEF\xBB\xBF" + UpdateRecordHeaderRow(14) + UpdateRecordRow(Sample("COM3", 0), 14);
    {
        QDir().mkpath(QFileInfo(Path()).absolutePath());
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before.data(), qint64(before.size()));
    }
    TUpdateRecord r = Sample("COM4", 1);
    r.backupFile = "/tmp/b.mot";
    r.readBack = "OK";
    std::string error;
    ASSERT_TRUE(AppendUpdateRecord(Path(), r, error)) << error;
    const std::string text = ReadAll(Path());
    EXPECT_EQ(text.substr(0, before.size()), before) << "nothing written before is touched";
    const auto rows = ReadCsv(text);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    for (const auto& row : *rows) EXPECT_EQ(row.size(), 14u);
    EXPECT_EQ(rows->at(2)[3], "COM4");
    if (const auto shape = PythonCsvShape(Path())) {
        EXPECT_EQ(*shape, "3 [14]");
    }
}

TEST_F(RecordFile, UnwritablePlaceIsReportedWithThePath) {
    const QString blocker = dir.filePath(QStringLiteral("file"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::string error;
    EXPECT_FALSE(AppendUpdateRecord(blocker + QStringLiteral("/record.csv"), Sample("COM3", 0), error));
    EXPECT_NE(error.find(QDir::toNativeSeparators(blocker).toStdString()), std::string::npos) << error;
}

TEST_F(RecordFile, DefaultPathIsSharedByBothPrograms) {
    const QString path = DefaultUpdateRecordPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/zk4update/zk4update-record.csv"))) << path.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(path));
}

// The folder is where Qt's application-data folder has always put it.
TEST_F(RecordFile, FolderIsWhereQtPutsTheApplicationData) {
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME"), savedHome = qgetenv("HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME"), hadHome = qEnvironmentVariableIsSet("HOME");
    struct Env {
        const char *xdg, *home; // nullptr: unset
    };
    const Env envs[] = {{nullptr, "/home/tech"}, {"", "/home/tech/"}, {"/data/share/", "/home/tech"},
                        {"rel/share", "/home/tech"}, {nullptr, nullptr}, {nullptr, ""}};
    // Qt's folder ends in the program's name; the record's folder is beside it.
    QCoreApplication::setApplicationName(QStringLiteral("zk4update-cli"));
    for (const Env& e : envs) {
        SCOPED_TRACE(std::string(e.xdg ? e.xdg : "(unset)") + " | " + (e.home ? e.home : "(unset)"));
        e.xdg ? qputenv("XDG_DATA_HOME", e.xdg) : qunsetenv("XDG_DATA_HOME");
        e.home ? qputenv("HOME", e.home) : qunsetenv("HOME");
        const QString qt = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath();
        EXPECT_EQ(DefaultUpdateRecordPath().toStdString(), (qt + QStringLiteral("/zk4update/zk4update-record.csv")).toStdString());
    }
    hadXdg ? qputenv("XDG_DATA_HOME", savedXdg) : qunsetenv("XDG_DATA_HOME");
    hadHome ? qputenv("HOME", savedHome) : qunsetenv("HOME");
}
