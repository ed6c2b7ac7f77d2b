// Two rows of the settings space in real time, zk4update-cli against zk4sim
// over pseudo-terminals: an RX630 with the ROM size 64K and an RX231 with
// 128K, each a file of its range on a 256 KB part that holds older firmware
// in the rest of its user area. The device's CRC covers its whole user area
// below the kept top, so each run must erase all of it and expect that
// area's CRC: both end OK, the flash holding the file and erased flash
// elsewhere. The two run at the same time, so the test costs one update.
#include "CliRunSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {
using namespace clitest;

constexpr uint32_t Base = 0xFFFC0000u;
constexpr uint32_t KeptTop = 0xFFFFC000u;
const QByteArray Version = "RT-V1.00 ";

// The file's bytes: `size` bytes of a pattern from `start`, and the firmware's
// version text where the simulated firmware of such a range keeps it.
std::map<uint32_t, uint8_t> Image(uint32_t start, uint32_t size) {
    std::map<uint32_t, uint8_t> m;
    for (uint32_t k = 0; k < size; ++k) m[start + k] = uint8_t(k * 3 + 1 + (k >> 9));
    for (int k = 0; k < Version.size(); ++k) m[0xFFFF8100u + uint32_t(k)] = uint8_t(Version[k]);
    return m;
}

QByteArray Mot(const std::map<uint32_t, uint8_t>& m) {
    QByteArray text;
    for (auto it = m.begin(); it != m.end();) {
        const uint32_t at = it->first;
        QByteArray data;
        while (it != m.end() && it->first == at + uint32_t(data.size()) && data.size() < 32)
            data.append(char((it++)->second));
        QByteArray record;
        record.append(char(data.size() + 5));
        for (int s = 24; s >= 0; s -= 8) record.append(char((at >> s) & 0xFF));
        record.append(data);
        unsigned sum = 0;
        for (char ch : record) sum += uint8_t(ch);
        record.append(char(~sum & 0xFF));
        text += "S3" + record.toHex().toUpper() + "\r\n";
    }
    return text;
}

struct Row {
    const char* cpu;
    const char* romSize;
    uint32_t start, size;
};
} // namespace

TEST(SettingsSpaceRealTime, Rx630With64KAndRx231With128KEndOk) {
    MakeApp();
    QTemporaryDir dir;
    const Row rows[] = {{"RX630", "64K", 0xFFFF0000u, 0xC000u}, {"RX231", "128K", 0xFFFE0000u, 0x8000u}};
    struct Run {
        std::unique_ptr<Sim> sim;
        std::unique_ptr<QProcess> cli;
        std::map<uint32_t, uint8_t> image;
        QString flash;
    } runs[2];
    for (int i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        Run& run = runs[i];
        run.image = Image(row.start, row.size);
        const QString file = dir.filePath(QStringLiteral("fw%1.mot").arg(i));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Mot(run.image));
        f.close();
        run.flash = dir.filePath(QStringLiteral("flash%1.bin").arg(i));
        run.sim = std::make_unique<Sim>(QStringList{QStringLiteral("--cpu"), QString::fromLatin1(row.cpu)}, run.flash);
        ASSERT_FALSE(run.sim->Path().isEmpty()) << run.sim->Errors().toStdString();
        run.cli = std::make_unique<QProcess>();
        run.cli->start(QStringLiteral(ZK4_CLI_PATH),
                       {QStringLiteral("--port"), run.sim->Path(), QStringLiteral("--cpu"), QString::fromLatin1(row.cpu),
                        QStringLiteral("--rom-size"), QString::fromLatin1(row.romSize), QStringLiteral("--image"), file,
                        QStringLiteral("--record"), dir.filePath(QStringLiteral("record%1.csv").arg(i)),
                        QStringLiteral("--yes"), QStringLiteral("--config"), kConfig});
        run.cli->closeWriteChannel();
    }
    for (int i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        Run& run = runs[i];
        SCOPED_TRACE(std::string(row.cpu) + " " + row.romSize);
        ASSERT_TRUE(run.cli->waitForFinished(240000));
        const QString out = QString::fromUtf8(run.cli->readAllStandardOutput());
        EXPECT_EQ(run.cli->exitCode(), 0) << out.toStdString() << run.cli->readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("ベリファイ     : OK")));
        EXPECT_TRUE(out.contains(QStringLiteral("ROM Verision : RT-V1.00")));
        EXPECT_TRUE(out.contains(QStringLiteral("アップデートが正常に終了しました。")));
        ASSERT_TRUE(run.sim->Stop());
        QFile f(run.flash);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray flash = f.readAll();
        ASSERT_EQ(flash.size(), 0x40000);
        // The older firmware below the range is gone: the CRC covers it.
        int wrong = 0;
        for (uint32_t a = Base; a < KeptTop; ++a) {
            const auto it = run.image.find(a);
            const uint8_t want = it == run.image.end() ? 0xFF : it->second;
            wrong += uint8_t(flash[int(a - Base)]) != want;
        }
        EXPECT_EQ(wrong, 0);
    }
}
