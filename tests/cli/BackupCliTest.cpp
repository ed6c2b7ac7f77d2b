// zk4update-cli's read-out options: the combinations and the file names it
// refuses before it touches any port, and one read-only run (with a ROM size
// the built-in image does not fit) against zk4sim on a pseudo-terminal in
// real time.
#include "CliRunSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using namespace clitest;

// The data of the S3 records of a file, placed from `from` (0xFF where none).
QByteArray AreaOfMot(const QString& path, int size, qint64 from = 0xFFFC0000LL) {
    QFile f(path);
    QByteArray area(size, char(0xFF));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("S3")) continue;
        const int count = line.mid(2, 2).toInt(nullptr, 16);
        const qint64 offset = line.mid(4, 8).toLongLong(nullptr, 16) - from;
        for (int i = 0; i < count - 5; ++i) {
            if (offset + i >= 0 && offset + i < size)
                area[offset + i] = char(line.mid(12 + 2 * i, 2).toInt(nullptr, 16));
        }
    }
    return area;
}

struct BackupCli : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};
} // namespace

TEST_F(BackupCli, CombinationsThatCannotWorkAreRefusedBeforeAnyPort) {
    QFile image(PathOf("new.mot"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("S0030000FC\r\n");
    image.close();
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{"--ports", "COM1,COM2", "--backup", PathOf("b.mot")}, "cannot be combined with several ports"},
        {{"--port", "COM1", "--port", "COM2", "--read", PathOf("b.mot")}, "cannot be combined with several ports"},
        {{"--backup", PathOf("b.bin")}, "must end in .mot"},
        {{"--read", PathOf("b.mot"), "--verify-readback"}, "--read changes nothing"},
        {{"--read", PathOf("r.mot"), "--backup", PathOf("b.mot")}, "--read changes nothing"},
        {{"--image", PathOf("new.mot"), "--backup", PathOf("new.mot")}, "would overwrite the --image file"},
    };
    for (const auto& k : cases) {
        const CliRun r = RunCli(k.args, kConfig, 30000);
        EXPECT_EQ(r.exitCode, 64) << k.args.join(' ').toStdString();
        EXPECT_TRUE(r.errors.contains(QLatin1String(k.says))) << r.errors.toStdString();
        EXPECT_FALSE(r.errors.contains(QLatin1String("がオープン出来ません"))) << "no port was opened";
    }
    QFile kept(PathOf("new.mot"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("S0030000FC\r\n"));
}

TEST_F(BackupCli, AFileThatIsThereIsNeverReplaced) {
    // The file of a backup is the only copy of what is about to be erased:
    // a name that is taken is refused before any port is opened.
    QFile kept(PathOf("kept.mot"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("yesterday's backup");
    kept.close();
    ASSERT_TRUE(QFile::link(PathOf("nowhere.mot"), PathOf("dangling.mot")));
    for (const QString& name : {QStringLiteral("kept.mot"), QStringLiteral("dangling.mot")}) {
        for (const char* option : {"--backup", "--read"}) {
            const QString path = PathOf(name.toLatin1().constData());
            const CliRun r = RunCli({QLatin1String(option), path, QStringLiteral("--port"), QStringLiteral("COM201")},
                                    kConfig, 30000);
            EXPECT_EQ(r.exitCode, 73) << option << " " << path.toStdString() << ": " << r.errors.toStdString();
            EXPECT_TRUE(r.errors.contains(path)) << r.errors.toStdString();
            EXPECT_TRUE(r.errors.contains(QLatin1String("never replaced"))) << r.errors.toStdString();
            EXPECT_FALSE(r.errors.contains(QLatin1String("がオープン出来ません"))) << "no port was opened";
        }
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("yesterday's backup"));
    EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere.mot")));
}

TEST_F(BackupCli, ReadOnlyRunWritesTheAreaAndLeavesTheFlashAlone) {
    // A flash with a firmware (its version text at 0xFFFC0100) and data up to the top.
    QByteArray flash(262144, char(0));
    for (int i = 0; i < flash.size(); ++i) flash[i] = char(i * 11 + (i >> 9));
    flash.replace(0x100, 9, "ZK4V1.23B");
    QFile in(PathOf("in.bin"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(flash);
    in.close();

    Sim sim({QStringLiteral("--flash-in"), PathOf("in.bin")}, PathOf("out.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    const QString pty = sim.Path();

    // A port name of its own: other runs of the tests may hold COM1 meanwhile.
    // 32K: the built-in image does not fit that range, but a read writes no image.
    const CliRun r = RunCli({QStringLiteral("--port-map"), QStringLiteral("COM201=") + pty, QStringLiteral("--port"),
                             QStringLiteral("COM201"), QStringLiteral("--read"), PathOf("read.mot"),
                             QStringLiteral("--rom-size"), QStringLiteral("32K")});
    ASSERT_TRUE(sim.Stop());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.lines.contains(QStringLiteral("読み出し       : OK")));
    EXPECT_TRUE(r.lines.contains(QStringLiteral("読み出しが正常に終了しました。")));
    EXPECT_FALSE(r.lines.contains(QStringLiteral("イレース       : OK")));

    // The range of 32K below the kept top: 0xFFFF8000-0xFFFFBFFF.
    EXPECT_EQ(AreaOfMot(PathOf("read.mot"), 0x4000, 0xFFFF8000LL), flash.mid(0x38000, 0x4000));
    QFile out(PathOf("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll() == flash) << "the flash is unchanged";
}
