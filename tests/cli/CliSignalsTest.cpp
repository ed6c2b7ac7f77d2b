// zk4update-cli meeting what a technician's ordinary day does to a running
// update, in real time against zk4sim: its output piped into head (closed
// after a few lines), Ctrl+C typed in its terminal before program mode and
// during the write, the terminal closed under it, Ctrl+C to a run of two
// reader/writers. The command line runs on a pseudo-terminal of its own, as
// in a terminal window: Ctrl+C typed there reaches its whole process group,
// and closing the terminal hangs it up. Runs are few and short (a small
// image, a short reset wait).
#include "CliRunSupport.h"
#include "CsvReader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <unistd.h>

namespace {
using namespace clitest;

const QString kWriteStarted = QStringLiteral("イレース       : OK");
const QString kWriteAnswer =
    QStringLiteral("中断できません: 今止めるとR/Wのファームウェアが消えたままになります。アップデートを続けます（残り約");

struct CliSignals : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The built-in image's first `bytes` as S-records (a short write); the
    // user area an update leaves from it.
    QByteArray SmallImage(int bytes) { return WriteSmallImage(File("small.mot"), bytes); }
    // The update's options: the small image, a short reset wait, its own record.
    QStringList UpdateArgs() const {
        return {QStringLiteral("--image"), File("small.mot"), QStringLiteral("--res-wait"), QStringLiteral("200"),
                QStringLiteral("--record"), File("record.csv"), QStringLiteral("--yes")};
    }
    bool FlashHolds(const char* flashFile, const QByteArray& area) const {
        const QByteArray flash = ReadAll(File(flashFile));
        return flash.size() == 262144 && flash.left(0x3C000) == area.left(0x3C000);
    }
};
} // namespace

TEST_F(CliSignals, OutputClosedAfterAFewLinesStopsNothing) {
    // "| head -n 6": the reader of standard output (and here of standard
    // error too) is gone long before the erase. One reader/writer, then two,
    // then one followed by a line controller (--json) that goes away.
    const QByteArray area = SmallImage(8192);
    Sim a({}, File("a.bin")), b({}, File("b.bin"));
    ASSERT_FALSE(a.Path().isEmpty() || b.Path().isEmpty());
    const QString map = QStringLiteral("COM11=%1,COM12=%2").arg(a.Path(), b.Path());
    const QString cli = QStringLiteral("'%1' --config '%2' --port-map %3 ").arg(QStringLiteral(ZK4_CLI_PATH), kConfig, map) +
                        UpdateArgs().join(' ');
    for (const QString& ports : {QStringLiteral("--port COM11"), QStringLiteral("--ports COM11,COM12"),
                                 QStringLiteral("--json --port COM11")}) {
        SCOPED_TRACE(ports.toStdString());
        QFile::remove(File("record.csv"));
        QProcess shell;
        shell.start(QStringLiteral("/bin/bash"),
                    {QStringLiteral("-c"), cli + ' ' + ports + QStringLiteral(" 2>&1 | head -n 6; echo \"status=${PIPESTATUS[0]}\"")});
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished(240000));
        const QStringList out = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
        EXPECT_TRUE(out.contains(QStringLiteral("status=0"))) << out.join('\n').toStdString();
        const auto rows = RecordRows(File("record.csv"));
        ASSERT_EQ(rows.size(), ports.contains(QLatin1Char(',')) ? 2u : 1u) << "a row for every update";
        for (const auto& row : rows) EXPECT_EQ(row.at("Result"), "OK");
        EXPECT_TRUE(FlashHolds("a.bin", area));
    }
    EXPECT_TRUE(FlashHolds("b.bin", area));
}

TEST_F(CliSignals, CtrlCBeforeProgramModeStopsAndPutsTheReaderWriterBack) {
    SmallImage(8192);
    Sim sim({}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    TerminalRun run(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs());
    ASSERT_TRUE(run.Started());
    // The reader/writer found, the run in the 4 s settle of its bit-rate change.
    ASSERT_TRUE(run.WaitFor(QStringLiteral("Find ZK4 R/W"), 60000)) << run.Output().toStdString();
    ::usleep(1'500'000);
    run.Type("\x03");
    EXPECT_EQ(run.Finish(60000), 130) << run.Output().toStdString();
    const QString out = run.Output();
    // The stop's own line, not the failure lines of the step it cut short.
    EXPECT_FALSE(out.contains(QStringLiteral("ボーレート変更 : NG")));
    EXPECT_FALSE(out.contains(QStringLiteral("NG: Port Open")));
    EXPECT_TRUE(out.contains(
        QStringLiteral("NG: 中断しました（Ctrl+C、ボーレート変更）。R/Wのファームウェアは変更していません")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ボーレート復元 : OK"))) << "put back at its own rate";
    EXPECT_FALSE(out.contains(QStringLiteral("イレース")));
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Result"), "NG");
    EXPECT_EQ(rows[0].at("Failed step"), "ボーレート変更（中断）");

    // The port and its lock are free: the next run updates the reader/writer.
    const CliRun next = RunCli(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs());
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
}

TEST_F(CliSignals, CtrlCDuringTheWriteIsAnsweredAndTheUpdateCompletes) {
    // Every byte at its wire time: the write of 16 KB takes seconds.
    const QByteArray area = SmallImage(16384);
    Sim sim({QStringLiteral("--line-rate")}, File("flash.bin"));
    TerminalRun run(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs());
    ASSERT_TRUE(run.WaitFor(kWriteStarted, 120000)) << run.Output().toStdString();
    run.Type("\x03");
    ASSERT_TRUE(run.WaitFor(kWriteAnswer, 5000)) << run.Output().toStdString();
    run.Type("\x03"); // the same answer again; SIGKILL would be the way to force it
    EXPECT_EQ(run.Finish(120000), 0) << run.Output().toStdString();
    const QString out = run.Output();
    EXPECT_EQ(out.count(kWriteAnswer), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ライト         : OK")));
    EXPECT_TRUE(out.contains(QStringLiteral("アップデートが正常に終了しました。")));
    EXPECT_TRUE(FlashHolds("flash.bin", area));
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Result"), "OK");
}

TEST_F(CliSignals, ATerminalClosedDuringTheWriteStopsNothing) {
    // SIGHUP, and every later write to the terminal fails.
    const QByteArray area = SmallImage(16384);
    Sim sim({QStringLiteral("--line-rate")}, File("flash.bin"));
    TerminalRun run(QStringList{QStringLiteral("--port"), sim.Path()} + UpdateArgs());
    ASSERT_TRUE(run.WaitFor(kWriteStarted, 120000)) << run.Output().toStdString();
    run.HangUp();
    EXPECT_EQ(run.Finish(120000), 0);
    EXPECT_TRUE(FlashHolds("flash.bin", area));
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Result"), "OK");
    EXPECT_EQ(rows[0].at("ROM version after"), "DEMO-1.00");
}

TEST_F(CliSignals, CtrlCToTwoReaderWritersStopsTheOneBeforeItsEraseAndNotTheOneWriting) {
    // COM22 answers at 9600 bit/s, found on the scan's last attempt: it is
    // still far from its erase when COM21 has begun its write.
    const QByteArray area = SmallImage(16384);
    Sim writing({QStringLiteral("--line-rate")}, File("writing.bin"));
    Sim behind({QStringLiteral("--baud"), QStringLiteral("9600")}, File("behind.bin"));
    const QString map = QStringLiteral("COM21=%1,COM22=%2").arg(writing.Path(), behind.Path());
    TerminalRun run(QStringList{QStringLiteral("--port-map"), map, QStringLiteral("--ports"), QStringLiteral("COM21,COM22")} +
                    UpdateArgs());
    ASSERT_TRUE(run.WaitFor(QStringLiteral("[COM21] ") + kWriteStarted, 120000)) << run.Output().toStdString();
    ASSERT_FALSE(run.Output().contains(QStringLiteral("[COM22] ") + kWriteStarted));
    run.Type("\x03");
    EXPECT_EQ(run.Finish(180000), 130) << run.Output().toStdString();
    const QString out = run.Output();
    EXPECT_TRUE(out.contains(QStringLiteral("[COM21] ") + kWriteAnswer)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[COM21] アップデートが正常に終了しました。")));
    EXPECT_FALSE(out.contains(QStringLiteral("[COM22] イレース")));
    EXPECT_TRUE(FlashHolds("writing.bin", area));
    EXPECT_FALSE(FlashHolds("behind.bin", area));
    // The summary names both: one OK, one stopped.
    const qsizetype summary = out.indexOf(QStringLiteral("Port "));
    ASSERT_GE(summary, 0);
    const QString table = out.mid(summary);
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("COM21 .* OK "))));
    EXPECT_TRUE(table.contains(QRegularExpression(QStringLiteral("COM22 .* NG \\((interrupted|.*（中断）)\\)"))))
        << table.toStdString();
    const auto rows = RecordRows(File("record.csv"));
    std::map<std::string, std::string> results;
    for (const auto& row : rows) results[row.at("Port")] = row.at("Result") + " " + row.at("Failed step");
    EXPECT_EQ(results["COM21"], "OK ");
    // Stopped in its update, it has an NG row naming the step; stopped
    // while it was still being looked for, none (no update began).
    if (results.count("COM22")) {
        EXPECT_NE(results["COM22"].find("（中断）"), std::string::npos) << results["COM22"];
    }
}

namespace {
// The --json objects of a run among its terminal's lines.
QJsonObject LastObject(const QString& output, const QString& event) {
    QJsonObject found;
    for (QString line : output.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        const qsizetype at = line.indexOf(QStringLiteral("{\"event\":"));
        if (at < 0) continue;
        const QJsonObject o = QJsonDocument::fromJson(line.mid(at).toUtf8()).object();
        if (o.value(QStringLiteral("event")).toString() == event) found = o;
    }
    return found;
}
} // namespace

TEST_F(CliSignals, SigtermToTheCoordinatorAloneBeforeTheEraseStopsEveryWorker) {
    // A line controller's kill <pid> (Python's terminate()): the coordinator
    // alone hears it, in the 4 s settle of both bit-rate changes.
    SmallImage(8192);
    { Sim fresh({}, File("fresh.bin")); } // the flash a simulator starts with
    const QByteArray before = ReadAll(File("fresh.bin"));
    ASSERT_EQ(before.size(), 262144);
    std::map<std::string, std::string> stoppedAt; // port: the step named
    {
        Sim a({}, File("a.bin")), b({}, File("b.bin"));
        const QString map = QStringLiteral("COM31=%1,COM32=%2").arg(a.Path(), b.Path());
        TerminalRun run(QStringList{QStringLiteral("--port-map"), map, QStringLiteral("--ports"),
                                    QStringLiteral("COM31,COM32"), QStringLiteral("--json")} +
                        UpdateArgs());
        ASSERT_TRUE(run.WaitFor(QStringLiteral("[COM31] Find ZK4 R/W"), 60000)) << run.Output().toStdString();
        ASSERT_TRUE(run.WaitFor(QStringLiteral("[COM32] Find ZK4 R/W"), 60000)) << run.Output().toStdString();
        ::usleep(1'000'000);
        ASSERT_EQ(::kill(run.Pid(), SIGTERM), 0);
        EXPECT_EQ(run.Finish(90000), 143) << run.Output().toStdString();
        const QString out = run.Output();
        // Each names the step it stopped (the bit-rate change's settle, or
        // on a slow machine a later step before the erase), once, and no
        // failure line of that step follows.
        const QRegularExpression stopLine(QStringLiteral(
            "\\[(COM3[12])\\] NG: 終了要求により中断しました（([^）]+)）。R/Wのファームウェアは変更していません"));
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = stopLine.match(line);
            if (m.hasMatch()) EXPECT_TRUE(stoppedAt.emplace(m.captured(1).toStdString(), m.captured(2).toStdString()).second);
        }
        EXPECT_EQ(stoppedAt.size(), 2u) << out.toStdString();
        for (const QString port : {QStringLiteral("COM31"), QStringLiteral("COM32")}) {
            const QString p = QLatin1Char('[') + port + QStringLiteral("] ");
            EXPECT_TRUE(out.contains(p + QStringLiteral("ボーレート復元 : OK"))) << "put back";
            EXPECT_FALSE(out.contains(QRegularExpression(QRegularExpression::escape(p) + QStringLiteral("[^\\n]* : NG\\r?\\n"))))
                << out.toStdString();
            EXPECT_FALSE(out.contains(p + QStringLiteral("NG: Port Open")));
            EXPECT_FALSE(out.contains(p + QStringLiteral("イレース")));
        }
        const QJsonObject summary = LastObject(out, QStringLiteral("summary"));
        EXPECT_EQ(summary.value(QStringLiteral("exit_status")).toInt(), 143);
        const QJsonArray ports = summary.value(QStringLiteral("ports")).toArray();
        ASSERT_EQ(ports.size(), 2);
        for (const auto& p : ports) EXPECT_EQ(p.toObject().value(QStringLiteral("erased")), QJsonValue(false));
    }
    EXPECT_EQ(ReadAll(File("a.bin")), before) << "the flash is unchanged";
    EXPECT_EQ(ReadAll(File("b.bin")), before);
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 2u) << "an NG row for each";
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("Result"), "NG");
        EXPECT_EQ(row.at("Failed step"), stoppedAt[row.at("Port")] + "（中断）");
    }
    EXPECT_EQ(stoppedAt["COM31"], "ボーレート変更") << "as a rule, in the settle of the bit-rate change";
}

TEST_F(CliSignals, SigtermToTheCoordinatorAloneDuringTheWriteIsAnsweredAndBothComplete) {
    const QByteArray area = SmallImage(16384);
    {
        Sim a({QStringLiteral("--line-rate")}, File("a.bin")), b({QStringLiteral("--line-rate")}, File("b.bin"));
        const QString map = QStringLiteral("COM33=%1,COM34=%2").arg(a.Path(), b.Path());
        TerminalRun run(QStringList{QStringLiteral("--port-map"), map, QStringLiteral("--ports"),
                                    QStringLiteral("COM33,COM34"), QStringLiteral("--json")} +
                        UpdateArgs());
        ASSERT_TRUE(run.WaitFor(QStringLiteral("[COM33] ") + kWriteStarted, 120000)) << run.Output().toStdString();
        ASSERT_TRUE(run.WaitFor(QStringLiteral("[COM34] ") + kWriteStarted, 30000)) << run.Output().toStdString();
        ASSERT_EQ(::kill(run.Pid(), SIGTERM), 0);
        EXPECT_EQ(run.Finish(120000), 0) << run.Output().toStdString();
        const QString out = run.Output();
        for (const QString port : {QStringLiteral("COM33"), QStringLiteral("COM34")}) {
            const QString p = QLatin1Char('[') + port + QStringLiteral("] ");
            EXPECT_EQ(out.count(p + kWriteAnswer), 1) << out.toStdString();
            EXPECT_TRUE(out.contains(p + QStringLiteral("アップデートが正常に終了しました。")));
        }
        const QJsonObject summary = LastObject(out, QStringLiteral("summary"));
        EXPECT_EQ(summary.value(QStringLiteral("exit_status")).toInt(), 0);
        for (const auto& p : summary.value(QStringLiteral("ports")).toArray())
            EXPECT_EQ(p.toObject().value(QStringLiteral("erased")), QJsonValue(true));
    }
    EXPECT_TRUE(FlashHolds("a.bin", area));
    EXPECT_TRUE(FlashHolds("b.bin", area));
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.at("Result"), "OK");
}
