// zk4update-cli where a service site goes wrong, in real time against zk4sim:
// a second run on a port that an update owns (also while that update waits
// for the power cycle with the port closed), the exit statuses of set-up
// faults found before any port is opened, and the messages that say why: a
// refused program mode, a vanished adapter, a device that is no serial port,
// each port named as the person gave it.
#include "EmbeddedFirmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QString kConfig = QStringLiteral(ZK4_SOURCE_DIR "/resources/zk4update.ini");

class Sim {
  public:
    Sim(const QStringList& args, const QString& flashOut) {
        proc_.start(QStringLiteral(ZK4_SIM_PATH),
                    args + QStringList{QStringLiteral("--flash-out"), flashOut, QStringLiteral("--config"), kConfig});
        if (proc_.waitForReadyRead(5000)) path_ = QString::fromUtf8(proc_.readLine()).trimmed();
    }
    ~Sim() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(5000)) proc_.kill();
    }
    const QString& Path() const { return path_; }

  private:
    QProcess proc_;
    QString path_;
};

struct CliRun {
    int exitCode = -1;
    QStringList out;
    QString err;
    qint64 ms = 0;
};

// Runs the command line to its end; `config` empty: the repository's demo
// settings.
CliRun RunCli(const QStringList& args, const QString& config = kConfig) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZK4_CLI_PATH),
            args + QStringList{QStringLiteral("--yes"), QStringLiteral("--config"), config});
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(240000)) {
        p.kill();
        return r;
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool FlashHoldsImage(const QString& flashFile) {
    QFile f(flashFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray flash = f.readAll();
    return flash.size() == 262144 &&
           std::equal(flash.begin(), flash.begin() + 0x3C000, reinterpret_cast<const char*>(EmbeddedFirmwareData()));
}

bool FollowedBy(const QStringList& lines, const QString& first, const QString& next) {
    const qsizetype at = lines.indexOf(first);
    return at >= 0 && at + 1 < lines.size() && lines[at + 1] == next;
}

struct CliFaults : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "cli_faults_tests";
        static char* argv[] = {arg0, nullptr};
        static QCoreApplication app(argc, argv);
    }
    QTemporaryDir dir;
    QString Flash() const { return dir.filePath(QStringLiteral("flash.bin")); }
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
    QProcess first;
    first.start(QStringLiteral(ZK4_CLI_PATH),
                {QStringLiteral("--port"), sim.Path(), QStringLiteral("--config"), kConfig});
    // The power-cycle notice: the first run has closed its port and waits for Enter.
    QByteArray err;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(first.waitForStarted(5000));
    while (!err.contains("R/Wの電源を入れ直してください。") && t.elapsed() < 120000 &&
           first.state() == QProcess::Running) {
        first.waitForReadyRead(200);
        err += first.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("R/Wの電源を入れ直してください。")) << err.toStdString();

    const QString holder = QStringLiteral("（zk4update-cli, PID %1）").arg(first.processId());
    // By the path the first run was given, and by another name for the same device.
    for (const QStringList& args : {QStringList{QStringLiteral("--port"), sim.Path()},
                                    QStringList{QStringLiteral("--port-map"), QStringLiteral("COM9=") + sim.Path(),
                                                QStringLiteral("--port"), QStringLiteral("COM9")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun second = RunCli(args);
        EXPECT_EQ(second.exitCode, 75);
        EXPECT_LT(second.ms, 5000) << "said at once, without a scan";
        const QString named = args.contains(QStringLiteral("COM9")) ? QStringLiteral("COM9") : sim.Path();
        EXPECT_TRUE(second.err.contains(named + QStringLiteral(" は別の更新で使用中です") + holder))
            << second.err.toStdString();
        EXPECT_FALSE(second.out.contains(QStringLiteral("Find ZK4 R/W ")));
    }

    first.write("\n");
    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(120000));
    const QString out = QString::fromUtf8(first.readAllStandardOutput());
    EXPECT_EQ(first.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ボーレート復元 : OK")));
    EXPECT_TRUE(FlashHoldsImage(Flash()));
}

TEST_F(CliFaults, SetUpFaultsHaveTheirOwnStatusBeforeAnyPortIsOpened) {
    const QString brokenImage = Write("broken.mot", "S308FFFC000001020300\n") /* wrong checksum */;
    const QString badConfig = Write("bad.ini", "[Device]\nGuardCode=１２３４５６７８\nIdCodeA=ZK4-DEMO-IDCODEA\n"
                                               "IdCodeB=ZK4-DEMO-IDCODEB\n");
    // clang-format off
    const struct {
        const char* name;
        QStringList args;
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
        const CliRun r = RunCli(
            row.args + QStringList{QStringLiteral("--port"), QStringLiteral("/dev/zk4-no-such-adapter")}, row.config);
        EXPECT_EQ(r.exitCode, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(row.says)) ||
                    r.out.join('\n').contains(QString::fromUtf8(row.says)))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("オープン出来ません"))) << "no port was opened";
    }

    const CliRun help = RunCli({QStringLiteral("--help")});
    for (const char* status : {"   1  ", "   2  ", "  64  ", "  65  ", "  66  ", "  75  ", "  78  "})
        EXPECT_TRUE(help.out.join('\n').contains(QString::fromLatin1(status))) << status;
}

TEST_F(CliFaults, RefusedProgramModeNamesTheGuardCode) {
    Sim sim({QStringLiteral("--refuse-program-mode")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path()});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(FollowedBy(r.out, QStringLiteral("書込設定       : NG"),
                           QStringLiteral("NG: R/Wがプログラムモードへの切替を拒否しました。設定ファイルの [Device] "
                                          "GuardCode が違う可能性があります")))
        << r.out.join('\n').toStdString();
}

TEST_F(CliFaults, AVanishedAdapterIsNamedPlainly) {
    // Gone in the middle of the write.
    Sim sim({QStringLiteral("--vanish-after"), QStringLiteral("30000")}, Flash());
    const CliRun r = RunCli({QStringLiteral("--port"), sim.Path()});
    EXPECT_EQ(r.exitCode, 1);
    const QString all = r.out.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("NG: ") + sim.Path() +
                             QStringLiteral(" の接続が切れました（機器が取り外されたか、電源が切れました）")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("ioctl")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ライト         : NG")));
}

TEST_F(CliFaults, ADeviceThatIsNoSerialPortIsSaidSoByItsPath) {
    const CliRun r = RunCli({QStringLiteral("--port"), QStringLiteral("/dev/null")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("/dev/nullがオープン出来ません!!")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("/dev/null はシリアルポートではありません (Not a serial device)。")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("COM1がオープン出来ません")));
}
