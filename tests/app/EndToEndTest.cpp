// The real program under Xvfb against zk4sim on a pseudo-terminal: the test
// pilot presses Open, アップデート, OK and 確認 as a person would, and the
// simulated flash must end up holding the built-in image. Each run takes the
// real settle times of an update (about half a minute).
#include "SimTerminal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QString kBin = QStringLiteral(ZK4_BINARY_DIR "/bin");

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "app_end_to_end_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Lines Qt writes when a program misuses it (a widget or timer touched while
// the program ends, a painter on a hidden window and the like). What the
// platform plugin says of the X server (qt.qpa.*) is about the machine.
QStringList QtWarnings(const QString& err) {
    static const QRegularExpression warning(
        QStringLiteral("^(QObject|QWidget|QPainter|QLayout|QBackingStore|QCoreApplication|QApplication|QThread|"
                       "QSocketNotifier|QTimer|QWindow)\\b|^qt\\.(?!qpa\\.)|^Warning"));
    QStringList found;
    for (const QString& line : err.split(QLatin1Char('\n')))
        if (warning.match(line).hasMatch()) found << line;
    return found;
}

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray flash; // what the simulated device holds when it is switched off
    QString record;   // the update record's file
};

// One run of the desktop program, steered by its pilot (`close` as
// ZK4_AUTOPILOT_CLOSE when given), against a fresh simulated reader/writer
// (started with `simArgs` besides its settings and flash file).
void RunProgram(const QString& xvfbRun, const QString& close, ProgramRun& run, const QStringList& simArgs = {}) {
    QTemporaryDir tmp;
    const QString flashOut = tmp.filePath(QStringLiteral("flash.bin"));
    SimTerminal sim(kBin + QStringLiteral("/zk4sim"),
                    QStringList{QStringLiteral("--config"), kBin + QStringLiteral("/zk4update.ini"),
                                QStringLiteral("--flash-out"), flashOut} +
                        simArgs,
                    10000);
    const QString device = sim.Path();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString() << sim.Errors().toStdString();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZK4_AUTOPILOT"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZK4_AUTOPILOT_TIMEOUT"), QStringLiteral("240"));
    if (!close.isEmpty()) env.insert(QStringLiteral("ZK4_AUTOPILOT_CLOSE"), close);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(env);
    app.start(xvfbRun,
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
               kBin + QStringLiteral("/zk4update"), QStringLiteral("--port-map"), QStringLiteral("COM1=") + device,
               QStringLiteral("--record"), tmp.filePath(QStringLiteral("record.csv"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(app.waitForFinished(300000));
    run.exitCode = app.exitCode();
    run.out = QString::fromUtf8(app.readAllStandardOutput());
    run.err = QString::fromUtf8(app.readAllStandardError());

    ASSERT_TRUE(sim.Stop());
    QFile flash(flashOut);
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    run.flash = flash.readAll();
    QFile record(tmp.filePath(QStringLiteral("record.csv")));
    if (record.open(QIODevice::ReadOnly)) run.record = QString::fromUtf8(record.readAll());
}

// The built-in image below the top 16 KB of the user area, which an update
// never writes.
QByteArray ImageAsWritten() {
    QFile image(QStringLiteral(ZK4_BINARY_DIR "/firmware/HexData1.bin"));
    return image.open(QIODevice::ReadOnly) ? image.read(0x3C000) : QByteArray();
}
} // namespace

TEST(EndToEnd, AnUpdateUnderXvfbEndsOkAndTheDeviceHoldsTheImage) {
    App();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(RunProgram(xvfbRun, {}, run));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList expected = {
        QStringLiteral("log: Find ZK4 R/W "),
        QStringLiteral("log: ボーレート変更 : OK"),
        QStringLiteral("log: 書込設定       : OK"),
        QStringLiteral("log: ID照合         : OK"),
        QStringLiteral("log: イレース       : OK"),
        QStringLiteral("log: ライト         : OK"),
        QStringLiteral("log: ベリファイ     : OK"),
        // While the notice waits for OK, the progress window names the
        // notice's step, not the restore that follows it, and the window's
        // menus are greyed out.
        QStringLiteral(
            "zk4update pilot: notice up; progress: R/Wの電源を入れ直してください。 / 電源再投入; title: ; menus: off\n"),
        QStringLiteral("log: ボーレート復元 : OK"),
        QStringLiteral("log: ROM Verision : DEMO-1.00"),
        QStringLiteral("log: アップデートが正常に終了しました。"),
        QStringLiteral("zk4update pilot: result OK"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << "\n" << run.out.toStdString();
    EXPECT_EQ(QtWarnings(run.err), QStringList()) << run.err.toStdString();
    EXPECT_EQ(run.flash.left(0x3C000), ImageAsWritten());
}

// A person may leave at any point: with キャンセル in the port dialog, or
// by closing the window while the update writes, or by logging out then
// (SIGTERM). The program must end by itself (the close waits for the update
// and its result), with status 0 and without a warning from Qt; the update
// that was running still completes.
TEST(EndToEnd, TheProgramEndsCleanlyAfterCancelAndAfterAClosedWindowMidUpdate) {
    App();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    struct Case {
        const char* close;
        const char* pilotSays;
        bool updates;
    };
    for (const Case& c : {Case{"port", "zk4update pilot: cancelling the port dialog", false},
                          Case{"update", "zk4update pilot: result OK, closing", true},
                          Case{"sigterm", "zk4update pilot: result OK, closing", true}}) {
        SCOPED_TRACE(c.close);
        ProgramRun run;
        ASSERT_NO_FATAL_FAILURE(RunProgram(xvfbRun, QString::fromLatin1(c.close), run));
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.pilotSays))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("timed out"))) << "the program hung: " << run.out.toStdString();
        EXPECT_EQ(QtWarnings(run.err), QStringList()) << run.err.toStdString();
        if (c.updates) {
            EXPECT_EQ(run.flash.left(0x3C000), ImageAsWritten());
        }
    }
}

// A reader/writer left in its boot program by an update that did not end,
// with the interface board in front: the start-up names it and points to
// re-write mode instead of sending the person to the cable.
TEST(EndToEnd, AReaderWriterInItsBootProgramIsNamedAtStartUp) {
    App();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(RunProgram(xvfbRun, {}, run, {QStringLiteral("--rewrite-state")}));
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString() << run.err.toStdString();
    const QStringList expected = {
        QStringLiteral("log: Find IFB "),
        QStringLiteral("log: R/Wモジュールは応答しませんが、インターフェースボードは応答しました。"),
        QStringLiteral("log: R/Wのマイコンがファームウェアを実行していません（前回の書き込みが中断され、"
                       "ブートプログラムのままになっている可能性があります）。"),
        QStringLiteral("log: ソフトを終了し、R/Wの電源を入れ直してください。"),
        QStringLiteral("log: 再度ソフトを起動し、それでも同じ表示になる場合は、［再書込み設定...］で［再書き込みを行う］に"
                       "チェックを入れて書き込みを行ってください。"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << "\n" << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
    EXPECT_EQ(QtWarnings(run.err), QStringList()) << run.err.toStdString();
}

// A window closed during a re-write update: the run still finds the
// reader/writer again after the power cycle and reads its new ROM version
// before the program ends, and the record's row is whole.
TEST(EndToEnd, AWindowClosedDuringAReWriteUpdateLetsTheRunEnd) {
    App();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    ProgramRun run;
    ASSERT_NO_FATAL_FAILURE(
        RunProgram(xvfbRun, QStringLiteral("rewrite-update"), run, {QStringLiteral("--rewrite-state")}));
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("zk4update pilot: result OK, closing"))) << run.out.toStdString();
    const qsizetype closed = run.out.indexOf(QStringLiteral("closing the window during the update"));
    EXPECT_GE(closed, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("log: Find ZK4 R/W "))) << "the rescan ran: " << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("log: ROM Version : "))) << run.out.toStdString();
    EXPECT_EQ(run.flash.left(0x3C000), ImageAsWritten());
    const QStringList rows = run.record.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << run.record.toStdString(); // the heading and the run
    const QStringList heading = rows[0].split(QLatin1Char(',')), row = rows[1].split(QLatin1Char(','));
    const qsizetype after = heading.indexOf(QStringLiteral("ROM version after"));
    ASSERT_GE(after, 0) << rows[0].toStdString();
    ASSERT_GT(row.size(), after);
    EXPECT_FALSE(row[after].isEmpty()) << "the new ROM version, read after the rescan: " << rows[1].toStdString();
    EXPECT_EQ(row[heading.indexOf(QStringLiteral("Result"))], QStringLiteral("OK"));
    EXPECT_EQ(QtWarnings(run.err), QStringList()) << run.err.toStdString();
}
