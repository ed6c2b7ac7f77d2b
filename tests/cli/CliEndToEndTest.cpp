// zk4update-cli against zk4sim on a pseudo-terminal, in real time: the
// programs as a production line runs them. Each run costs the reader/writer's
// real settle times, so there are few of them.
#include "CliRunSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace clitest;

// Each test gets a temporary folder of its own, so the flash file one simulator leaves can't be
// taken for another's. The tests judge an update by that file as well as by what the program
// printed.
struct CliEndToEnd : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString Flash() const { return dir.filePath(QStringLiteral("flash.bin")); }
};
} // namespace

TEST_F(CliEndToEnd, FullUpdateEndsOkAndTheFlashHoldsTheImage) {
    Sim sim({}, Flash());
    ASSERT_FALSE(sim.Path().isEmpty());
    // The map lets the program reach the pseudo-terminal under the name COM1; other tests give its
    // path to --port directly.
    const CliRun r = RunCli({QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ライト         : OK")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ROM Verision : DEMO-1.00")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("アップデートが正常に終了しました。")));
    // The request to switch the reader/writer off and on is looked for in `errors`, while the
    // results above are looked for in `lines`.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("R/Wの電源を入れ直してください。")));
    EXPECT_TRUE(FlashHoldsImage(Flash()));
}

TEST_F(CliEndToEnd, ReaderWriterAt9600IsFoundOnTheFourthAttempt) {
    Sim sim({QStringLiteral("--baud"), QStringLiteral("9600")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path(), QStringLiteral("--debug")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // indexOf on a string list compares whole entries, so the blank at the end of the heading
    // counts. The speed is expected two lines below it.
    const qsizetype found = r.lines.indexOf(QStringLiteral("Find ZK4 R/W "));
    ASSERT_GE(found, 0);
    EXPECT_EQ(r.lines[found + 2], QStringLiteral("Speed  : 9600"));
    EXPECT_TRUE(FlashHoldsImage(Flash()));
#ifdef __linux__
    // The pseudo-terminal has no driver settings to ask for: said once,
    // though the scan and the power cycle reopen it.
    EXPECT_EQ(r.lines.count(QStringLiteral("Low latency (ASYNC_LOW_LATENCY) on ") + sim.Path() +
                            QStringLiteral(": left alone (a pseudo-terminal)")),
              1)
        << r.lines.join('\n').toStdString();
#endif
}

TEST_F(CliEndToEnd, RewriteModeWithTheInterfaceBoard) {
    // The simulator starts in the same state as in AReaderWriterInItsBootProgramIsNamed. There the
    // run lacks --rewrite and ends with 2; here the option lets the update go through.
    Sim sim({QStringLiteral("--rewrite-state")}, Flash());
    const CliRun r =
        RunCli({QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path(), QStringLiteral("--rewrite")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("再書き込みモードで、ファームのアップデートを実行します。")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("Find IFB ")));
    EXPECT_TRUE(FlashHoldsImage(Flash()));
}

TEST_F(CliEndToEnd, RefusedEraseEndsNg) {
    // With the flash starting at 0xFFFC0000, the refused address is at offset 0x20000, halfway
    // through its 0x40000 bytes and inside the range of the image.
    Sim sim({QStringLiteral("--refuse-erase-address"), QStringLiteral("0xFFFE0000")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.contains(QStringLiteral("イレース       : NG")));
    const qsizetype failed = r.lines.indexOf(QStringLiteral("アップデートに失敗しました。"));
    ASSERT_GE(failed, 0);
    // The two lines of advice start one line after the failure message's next line. mid() gives a
    // shorter list when lines are missing, so the comparison fails instead of reading past the
    // end.
    EXPECT_EQ(r.lines.mid(failed + 2, 2),
              (QStringList{QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。"),
                           QStringLiteral("再度ソフトを起動し、もう一度書き込みを行ってください。")}));
}

TEST_F(CliEndToEnd, NoReaderWriterOnThePort) {
    Sim sim({QStringLiteral("--silent")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path()});
    // A script can tell this 2 from the 1 of a failed update and the 64 of a usage error.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.lines.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
}

// A reader/writer left in its boot program (an update that did not end),
// the interface board in front answering: still "not found" for a script,
// and the terminal says what it is and what to do.
TEST_F(CliEndToEnd, AReaderWriterInItsBootProgramIsNamed) {
    Sim sim({QStringLiteral("--rewrite-state")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path()});
    EXPECT_EQ(r.exitCode, 2);
    const qsizetype at =
        r.lines.indexOf(QStringLiteral("R/Wモジュールは応答しませんが、インターフェースボードは応答しました。"));
    ASSERT_GE(at, 0) << r.lines.join('\n').toStdString();
    // Three entries are compared, not four: the first is one string written as two adjacent
    // literals. They must follow the message directly and in this order.
    EXPECT_EQ(r.lines.mid(at + 1, 3),
              (QStringList{QStringLiteral("R/Wのマイコンがファームウェアを実行していません（前回の書き込みが中断され、"
                                          "ブートプログラムのままになっている可能性があります）。"),
                           QStringLiteral("R/Wの電源を入れ直して、もう一度実行してください。"),
                           QStringLiteral("それでも同じ表示になる場合は、--rewrite を付けて実行してください。")}));
    EXPECT_FALSE(r.lines.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
}

TEST_F(CliEndToEnd, UsageErrors) {
    // A value, a port name in the map and an option name are wrong in turn. No simulator is
    // started, as the arguments alone must be enough for the refusal.
    for (const QStringList& args : {QStringList{QStringLiteral("--cpu"), QStringLiteral("Z80")},
                                    QStringList{QStringLiteral("--port-map"), QStringLiteral("PORT1=/dev/null")},
                                    QStringList{QStringLiteral("--no-such-option")}}) {
        EXPECT_EQ(RunCli(args).exitCode, 64) << args.join(' ').toStdString();
    }
    // A list option names its list.
    const CliRun romSize = RunCli({QStringLiteral("--rom-size"), QStringLiteral("3M")});
    EXPECT_EQ(romSize.exitCode, 64);
    // The line end is part of the text searched for, so a size added after 2M would fail here too.
    EXPECT_NE(romSize.errors.indexOf(QStringLiteral("--rom-size must be 4K, 8K, 12K, 16K, 24K, 32K, 48K, 64K, 96K, "
                                                    "128K, 192K, 256K, 320K, 384K, 512K, 768K, 1M, 1.5M or 2M\n")),
              -1)
        << romSize.errors.toStdString();
}

// A reader/writer that already holds the image: nothing is erased or
// written, the run ends OK, its record row says "same", and its log file
// (debug lines included without --debug) is named in the row.
TEST_F(CliEndToEnd, SkipSameLeavesTheFirmwareAndItsLogFileIsNamedInTheRecord) {
    QByteArray flash(reinterpret_cast<const char*>(EmbeddedFirmwareData()), 0x3C000);
    flash.append(QByteArray(0x4000, '\x5A')); // what the firmware keeps in the top 16 KB
    const QString flashIn = dir.filePath(QStringLiteral("in.bin"));
    {
        QFile f(flashIn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flash);
    }
    const QString logs = dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString record = dir.filePath(QStringLiteral("record.csv"));
    Sim sim({QStringLiteral("--flash-in"), flashIn}, Flash());
    ASSERT_FALSE(sim.Path().isEmpty());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path(), QStringLiteral("--skip-same"),
                             QStringLiteral("--log-dir"), logs, QStringLiteral("--record"), record});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.filter(QStringLiteral("R/Wのファームウェアは既にこのROMデータです")).size() == 1)
        << r.lines.join('\n').toStdString();
    EXPECT_TRUE(r.lines.filter(QStringLiteral("ライト")).isEmpty());
    EXPECT_TRUE(r.errors.contains(QStringLiteral("R/Wの電源を入れ直してください。")));
    QFile out(Flash());
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll() == flash) << "the flash is as it was";

    const QStringList files = QDir(logs).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_same.log"))) << files[0].toStdString();
    const QString logPath = QDir(logs).filePath(files[0]);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nSUM Data: 0x"))) << "a debug line";
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ログファイル: ") + logPath));
    QFile rows(record);
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(rows.readAll());
    EXPECT_TRUE(csv.contains(QStringLiteral(",same,0,,"))) << csv.toStdString();
    // No CRC was compared (nothing was written) and no backup: both of the
    // last columns are empty.
    EXPECT_TRUE(csv.endsWith(QStringLiteral(",") + logPath + QStringLiteral(",,\r\n"))) << "the row names the log file";
}
