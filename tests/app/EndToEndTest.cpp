// The real program under Xvfb against zk4sim on a pseudo-terminal: the test
// pilot presses Open, アップデート, OK and 確認 as a person would, and the
// simulated flash must end up holding the built-in image. It takes the real
// settle times of an update (about half a minute).
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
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
} // namespace

TEST(EndToEnd, AnUpdateUnderXvfbEndsOkAndTheDeviceHoldsTheImage) {
    App();
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";

    QTemporaryDir tmp;
    const QString flashOut = tmp.filePath(QStringLiteral("flash.bin"));
    QProcess sim;
    sim.start(kBin + QStringLiteral("/zk4sim"),
              {QStringLiteral("--config"), kBin + QStringLiteral("/zk4update.ini"),
               QStringLiteral("--flash-out"), flashOut});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(sim.waitForReadyRead(10000)) << sim.readAllStandardError().toStdString();
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZK4_AUTOPILOT"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZK4_AUTOPILOT_TIMEOUT"), QStringLiteral("240"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    app.setProcessEnvironment(env);
    app.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                        kBin + QStringLiteral("/zk4update"), QStringLiteral("--port-map"),
                        QStringLiteral("COM1=") + device});
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(app.waitForFinished(300000));
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitCode(), 0) << out.toStdString() << err.toStdString();
    const QStringList expected = {
        QStringLiteral("log: Find ZK4 R/W "),
        QStringLiteral("log: ボーレート変更 : OK"),
        QStringLiteral("log: 書込設定       : OK"),
        QStringLiteral("log: ID照合         : OK"),
        QStringLiteral("log: イレース       : OK"),
        QStringLiteral("log: ライト         : OK"),
        QStringLiteral("log: ベリファイ     : OK"),
        QStringLiteral("log: ボーレート復元 : OK"),
        QStringLiteral("log: ROM Verision : DEMO-1.00"),
        QStringLiteral("log: アップデートが正常に終了しました。"),
        QStringLiteral("zk4update pilot: result OK"),
    };
    for (const QString& line : expected)
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();

    sim.closeWriteChannel();
    ASSERT_TRUE(sim.waitForFinished(10000));
    QFile flash(flashOut);
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    QFile image(QStringLiteral(ZK4_BINARY_DIR "/firmware/HexData1.bin"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    // The top 16 KB of the user area is never written by an update.
    const qint64 written = 0x3C000;
    EXPECT_EQ(flash.read(written), image.read(written));
}
