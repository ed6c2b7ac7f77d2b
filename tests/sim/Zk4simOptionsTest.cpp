// zk4sim started with a given flash content: the file is taken as the user
// area as it stands (no older firmware put in), and a file of another size is
// refused before the simulator starts; so is a number its option cannot take.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
struct Zk4simOptions : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "zk4sim_tests";
        static char* argv[] = {arg0, nullptr};
        static QCoreApplication app(argc, argv);
    }
    QTemporaryDir dir;
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void Write(const QString& path, const QByteArray& content) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};
} // namespace

TEST_F(Zk4simOptions, StartsWithTheGivenFlashAsItStands) {
    // Erased but for a pattern in the top 16 KB: no firmware by the version text.
    QByteArray flash(262144, char(0xFF));
    for (int i = 0x3C000; i < flash.size(); ++i) flash[i] = char(i * 7);
    Write(PathOf("in.bin"), flash);
    QProcess sim;
    sim.start(QStringLiteral(ZK4_SIM_PATH),
              {QStringLiteral("--flash-in"), PathOf("in.bin"), QStringLiteral("--flash-out"), PathOf("out.bin")});
    ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
    EXPECT_TRUE(sim.readLine().startsWith("/dev/")) << "the terminal's path comes first";
    sim.closeWriteChannel(); // the simulator stops when its input ends
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
    QFile out(PathOf("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll() == flash) << "no older firmware was put into a flash given as a file";
}

TEST_F(Zk4simOptions, AFlashFileOfAnotherSizeIsRefused) {
    Write(PathOf("short.bin"), QByteArray(1000, char(0xFF)));
    for (const QString& file : {PathOf("short.bin"), PathOf("missing.bin")}) {
        QProcess sim;
        sim.start(QStringLiteral(ZK4_SIM_PATH), {QStringLiteral("--flash-in"), file});
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 64) << file.toStdString();
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no terminal is offered";
        EXPECT_TRUE(sim.readAllStandardError().contains("--flash-in")) << file.toStdString();
    }
}

TEST_F(Zk4simOptions, ANumberItsOptionCannotTakeIsRefused) {
    const struct {
        QStringList args;
        const char* message;
    } rows[] = {
        {{"--latency-ms", "256"}, "--latency-ms must be a number from 0 to 255"},
        {{"--latency-ms", "16ms"}, "bad --latency-ms"},
        {{"--refuse-program", "0x100000000"}, "--refuse-program must be a number from 0 to 4294967295"},
        {{"--vanish-after", "-1"}, "bad --vanish-after"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        QProcess sim;
        sim.start(QStringLiteral(ZK4_SIM_PATH), row.args);
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitCode(), 64);
        EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no terminal is offered";
        EXPECT_TRUE(sim.readAllStandardError().contains(row.message));
    }
}

// A larger part of the CPU's family: its flash file has the part's size, and
// a size the CPU does not come in is refused before the simulator starts.
TEST_F(Zk4simOptions, AUserAreaOfTheSizesTheCpuComesIn) {
    const struct {
        QStringList args;
        int flashSize; // 0: refused
    } rows[] = {
        {{"--cpu", "RX630", "--user-area", "2M"}, 0x200000},
        {{"--cpu", "RX630", "--user-area", "1.5m"}, 0x180000},
        {{"--user-area", "512K"}, 0x80000}, // the RX231
        {{"--cpu", "RX63T", "--user-area", "384K"}, 0x60000},
        {{"--user-area", "1M"}, 0},
        {{"--cpu", "RX63T", "--user-area", "2M"}, 0},
        {{"--cpu", "RX630", "--user-area", "128K"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        QProcess sim;
        sim.start(QStringLiteral(ZK4_SIM_PATH), row.args + QStringList{QStringLiteral("--flash-out"), PathOf("o.bin")});
        if (row.flashSize == 0) {
            ASSERT_TRUE(sim.waitForFinished(5000));
            EXPECT_EQ(sim.exitCode(), 64);
            EXPECT_TRUE(sim.readAllStandardError().contains("is not a size this CPU comes in"));
            continue;
        }
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
        sim.closeWriteChannel();
        ASSERT_TRUE(sim.waitForFinished(5000));
        QFile out(PathOf("o.bin"));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.size(), row.flashSize);
    }
}

// Why it quits, on standard error: its input's end (unless --keep-running,
// for a script that starts it in the background with no input to give), or
// the signal that stopped it. Either way it writes its flash file first.
TEST_F(Zk4simOptions, SaysWhyItQuits) {
    const struct {
        bool keepRunning;
        const char* message;
    } rows[] = {
        {false, "zk4sim: quitting: standard input closed (--keep-running keeps it running)\n"},
        {true, "zk4sim: quitting on SIGTERM\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        QFile::remove(PathOf("out.bin"));
        QStringList args{QStringLiteral("--flash-out"), PathOf("out.bin")};
        if (row.keepRunning) args << QStringLiteral("--keep-running");
        QProcess sim;
        sim.start(QStringLiteral(ZK4_SIM_PATH), args);
        ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
        sim.closeWriteChannel();
        if (row.keepRunning) {
            EXPECT_FALSE(sim.waitForFinished(500)) << "its input's end did not end it";
            sim.terminate();
        }
        ASSERT_TRUE(sim.waitForFinished(5000));
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.exitCode(), 0);
        EXPECT_EQ(sim.readAllStandardError().toStdString(), row.message);
        EXPECT_EQ(QFile(PathOf("out.bin")).size(), 262144) << "the flash file was written on the way out";
    }
}
