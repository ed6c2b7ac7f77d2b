// zk4update-cli where a service site goes wrong, in real time against zk4sim:
// a second run on a port that an update owns (also while that update waits
// for the power cycle with the port closed), the exit statuses of set-up
// faults found before any port is opened, and the messages that say why: a
// refused program mode, a vanished adapter, a device that is no serial port,
// each port named as the person gave it.
#include "CliRunSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace clitest;

// Only the first line equal to `first` is looked at, and whole lines are compared, padding
// included. A missing `first` gives index -1 and a `first` on the last line has nothing after it;
// both return false before lines[at + 1] is read.
bool FollowedBy(const QStringList& lines, const QString& first, const QString& next) {
    const qsizetype at = lines.indexOf(first);
    return at >= 0 && at + 1 < lines.size() && lines[at + 1] == next;
}

// QProcess needs the application object, so it is made before the first test of the suite. Each
// test has its own temporary directory, removed with the fixture, so no flash or settings file
// passes from one test to another.
struct CliFaults : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString Flash() const { return dir.filePath(QStringLiteral("flash.bin")); }
    // The content goes out byte for byte, and the file is closed on return, before a child process
    // reads it. The path comes back even when the file could not be opened.
    QString Write(const char* name, const QByteArray& content) const {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(content);
        return path;
    }
};
} // namespace

TEST_F(CliFaults, ASecondRunIsRefusedWhileTheFirstWaitsForThePowerCycle) {
    Sim sim({}, Flash());
    ASSERT_FALSE(sim.Path().isEmpty());
    // Started by hand because RunCli adds --yes and closes standard input, and this run has to
    // stop and wait for Enter.
    QProcess first;
    first.start(QStringLiteral(ZK4_CLI_PATH),
                {QStringLiteral("--port"), sim.Path(), QStringLiteral("--config"), kConfig});
    // The power-cycle notice: the first run has closed its port and waits for Enter.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(first.waitForStarted(5000));
    // waitForReadyRead watches standard output, the default read channel, so text on standard
    // error alone is picked up when the 200 ms slice ends. The bytes are gathered in `err` because
    // one read may end inside the notice, or inside a character of it. The loop also ends if the
    // process exits or 120 s pass, and the assertion after it tells these cases apart.
    while (!err.contains("R/Wの電源を入れ直してください。") && t.elapsed() < 120000 &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(200);
        err += first.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("R/Wの電源を入れ直してください。")) << err.toStdString();

    // Taken while the first run is alive: processId() is 0 once the process has ended.
    const QString holder = QStringLiteral("（zk4update-cli, PID %1）").arg(first.processId());
    // By the path the first run was given, and by another name for the same device.
    for (const QStringList& args : {QStringList{QStringLiteral("--port"), sim.Path()},
                                    QStringList{QStringLiteral("--port-map"), QStringLiteral("COM9=") + sim.Path(),
                                                QStringLiteral("--port"), QStringLiteral("COM9")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun second = RunCli(args);
        EXPECT_EQ(second.exitCode, 75);
        EXPECT_LT(second.ms, 5000) << "said at once, without a scan";
        // The refusal has to use the name given on that command line, so the mapped run expects
        // COM9 and not the path behind it.
        const QString named = args.contains(QStringLiteral("COM9")) ? QStringLiteral("COM9") : sim.Path();
        EXPECT_TRUE(second.errors.contains(named + QStringLiteral(" は別の更新で使用中です") + holder))
            << second.errors.toStdString();
        EXPECT_FALSE(second.lines.contains(QStringLiteral("Find ZK4 R/W ")));
    }

    // This is the Enter the first run waits for. Its success afterwards shows that the two refused
    // runs did not disturb the update in progress.
    first.write("\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(120000));
    const QString out = QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_EQ(first.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ボーレート復元 : OK")));
    EXPECT_TRUE(FlashHoldsImage(Flash()));
}

TEST_F(CliFaults, SetUpFaultsHaveTheirOwnStatusBeforeAnyPortIsOpened) {
    // The record's bytes 08 FF FC 00 00 01 02 03 add up to 0x209; the complement of the low byte
    // 09 is F6, and the record ends in 00.
    const QString brokenImage = Write("broken.mot", "S308FFFC000001020300\n") /* wrong checksum */;
    // GuardCode holds eight full-width digits, 24 bytes in UTF-8. The expected message says 8, so
    // it counts characters, and it refuses them as not ASCII.
    const QString badConfig = Write("bad.ini", "[Device]\nGuardCode=１２３４５６７８\nIdCodeA=ZK4-DEMO-IDCODEA\n"
                                               "IdCodeB=ZK4-DEMO-IDCODEB\n");
    // clang-format off
    const struct {
        const char* name;
        QStringList args;
        // Reaches the program through RunCli's own --config, so the rows about images and usage
        // keep the valid settings and can fail only for their own reason.
        QString config;
        int status;
        const char* says; // in standard output or error
    } rows[] = {
        {"missing settings file", {}, dir.filePath(QStringLiteral("none.ini")), 78, "the settings file cannot be read"},
        {"invalid settings file", {}, badConfig, 78, "GuardCode is malformed: expected nine ASCII digits, found 8 characters"},
        {"unreadable image", {QStringLiteral("--image"), dir.filePath(QStringLiteral("none.mot"))}, kConfig, 66, "none.mot"},
        {"refused image", {QStringLiteral("--image"), brokenImage}, kConfig, 65, "NG: Read ROM Data"},
        {"image outside the ROM size", {QStringLiteral("--rom-size"), QStringLiteral("128K")}, kConfig, 65, "ROMサイズの設定を確認してください"},
        {"usage", {QStringLiteral("--cpu"), QStringLiteral("Z80")}, kConfig, 64, "--cpu must be"},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The port in every row does not exist. A set-up check made after opening it would
        // therefore show the open error, which is looked for below.
        const CliRun r = RunCli(
            row.args + QStringList{QStringLiteral("--port"), QStringLiteral("/dev/zk4-no-such-adapter")}, row.config);
        EXPECT_EQ(r.exitCode, row.status) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromUtf8(row.says)) ||
                    r.lines.join('\n').contains(QString::fromUtf8(row.says)))
            << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QStringLiteral("オープン出来ません"))) << "no port was opened";
    }

    const CliRun help = RunCli({QStringLiteral("--help")});
    // The spaces around each number match it as a right-aligned column entry, so a 1 or a 64
    // inside other text does not count.
    for (const char* status : {"   1  ", "   2  ", "  64  ", "  65  ", "  66  ", "  75  ", "  78  "})
        EXPECT_TRUE(help.lines.join('\n').contains(QString::fromLatin1(status))) << status;
}

TEST_F(CliFaults, RefusedProgramModeNamesTheGuardCode) {
    Sim sim({QStringLiteral("--refuse-program-mode")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path()});
    EXPECT_EQ(r.exitCode, 1) << r.errors.toStdString();
    // Adjacent lines are required: the hint about the settings file belongs directly under the
    // step that failed, not somewhere later in the log.
    EXPECT_TRUE(FollowedBy(r.lines, QStringLiteral("書込設定       : NG"),
                           QStringLiteral("NG: R/Wがプログラムモードへの切替を拒否しました。設定ファイルの [Device] "
                                          "GuardCode が違う可能性があります")))
        << r.lines.join('\n').toStdString();
}

TEST_F(CliFaults, AVanishedAdapterIsNamedPlainly) {
    // Gone in the middle of the write.
    Sim sim({QStringLiteral("--vanish-after"), QStringLiteral("30000")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path()});
    EXPECT_EQ(r.exitCode, 1);
    const QString all = r.lines.join('\n');
    // No --port-map is given here, so the name the person used is the terminal's path itself.
    EXPECT_TRUE(all.contains(QStringLiteral("NG: ") + sim.Path() +
                             QStringLiteral(" の接続が切れました（機器が取り外されたか、電源が切れました）")))
        << all.toStdString();
    // The name of the system call that failed means nothing to a technician and must not reach the
    // log.
    EXPECT_FALSE(all.contains(QStringLiteral("ioctl")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("ライト         : NG")));
}

TEST_F(CliFaults, ADeviceThatIsNoSerialPortIsSaidSoByItsPath) {
    // /dev/null exists and can be opened as a file, but it is no terminal, so this fault differs
    // from a missing device. Status 2 shows that no update began.
    const CliRun r = RunCli({QStringLiteral("--port"), QStringLiteral("/dev/null")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("/dev/nullがオープン出来ません!!")));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("/dev/null はシリアルポートではありません (Not a serial device)。")))
        << r.errors.toStdString();
    // The path must not be turned into a COM number the person never typed.
    EXPECT_FALSE(r.errors.contains(QStringLiteral("COM1がオープン出来ません")));
}
