// zk4update-cli updating several simulated reader/writers at once, each on
// its own pseudo-terminal, in real time: the lines of each reader/writer
// whole and prefixed, one power-cycle notice for all, the summary, the exit
// status and the update record; and a fault on one line (a reader/writer that
// vanishes, a worker that dies) that costs only that reader/writer.
#include "CliRunSupport.h"
#include "CsvReader.h"
#include "EmbeddedFirmware.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {
using namespace clitest;

struct Batch {
    int exitCode = -1;
    QStringList out; // standard output, line by line
    QStringList err;
};

// Runs the command line to its end; `whileRunning` sees each line of
// standard output as it comes, with the process (to find its workers).
Batch RunBatch(const QStringList& args, const QByteArray& input,
               const std::function<void(const QString&, QProcess&)>& whileRunning = {}) {
    QProcess p;
    p.start(QStringLiteral(ZK4_CLI_PATH), args + QStringList{QStringLiteral("--config"), kConfig});
    p.write(input);
    p.closeWriteChannel();
    Batch b;
    QByteArray pending;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 240000) {
        p.waitForReadyRead(200);
        pending += p.readAllStandardOutput();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            b.out << QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            if (whileRunning) whileRunning(b.out.back(), p);
        }
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(1000)) {
        p.kill();
        return b;
    }
    pending += p.readAllStandardOutput();
    for (const QByteArray& l : pending.split('\n'))
        if (!l.isEmpty()) b.out << QString::fromUtf8(l);
    b.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    b.err = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return b;
}

qsizetype FindLine(const QStringList& lines, const QString& pattern) {
    const QRegularExpression re(pattern);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (re.match(lines[i]).hasMatch()) return i;
    return -1;
}

// The summary table: its rows by port, each cell as printed.
std::map<QString, QStringList> Summary(const QStringList& out) {
    std::map<QString, QStringList> rows;
    const qsizetype header = FindLine(out, QStringLiteral("^Port +Model +ROM before"));
    if (header < 0) return rows;
    const QRegularExpression gap(QStringLiteral(" {2,}"));
    for (qsizetype i = header + 1; i < out.size(); ++i) {
        // Empty cells leave wide gaps: split by the header's column starts.
        const QString& h = out[header];
        QStringList cells;
        const QStringList names = {QStringLiteral("Model"), QStringLiteral("ROM before"), QStringLiteral("ROM after"),
                                   QStringLiteral("Result")};
        qsizetype from = 0;
        for (const QString& n : names) {
            const qsizetype at = h.indexOf(n);
            cells << out[i].mid(from, at - from).trimmed();
            from = at;
        }
        // The result may hold full-width text: the time is the last field.
        const QString rest = out[i].mid(from).trimmed();
        const qsizetype cut = rest.lastIndexOf(gap);
        cells << rest.left(cut).trimmed() << rest.mid(cut).trimmed();
        rows[cells.front()] = cells;
    }
    return rows;
}

// The lines of one port, without the prefix, in order.
QStringList LinesOf(const QStringList& out, const QString& port) {
    QStringList lines;
    const QString prefix = QLatin1Char('[') + port + QLatin1Char(']');
    for (const QString& l : out)
        if (l.startsWith(prefix)) lines << l.mid(prefix.size()).trimmed();
    return lines;
}

bool InOrder(const QStringList& lines, const QStringList& wanted) {
    qsizetype at = 0;
    for (const QString& w : wanted) {
        at = lines.indexOf(w, at);
        if (at < 0) return false;
    }
    return true;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The user area as an update leaves it: the image below the top 16 KB, the
// image's blank parts erased.
bool FlashHolds(const QString& flashFile, const QByteArray& image) {
    const QByteArray flash = ReadFile(flashFile);
    return flash.size() == 262144 && flash.left(0x3C000) == image.left(0x3C000);
}

QByteArray BuiltInImage() {
    return QByteArray(reinterpret_cast<const char*>(EmbeddedFirmwareData()), qsizetype(EmbeddedFirmwareSize()));
}


// The worker of `port` among the children of the command line.
qint64 WorkerOf(qint64 parent, const QString& port) {
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields[1].toLongLong() != parent) continue;
        const QList<QByteArray> args = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        const qsizetype at = args.indexOf("--port");
        if (at >= 0 && at + 1 < args.size() && args[at + 1] == port.toUtf8()) return pid.toLongLong();
    }
    return -1;
}

struct MultiPort : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};
} // namespace

TEST_F(MultiPort, ThreeReadersOneRefusingAnErase) {
    Sim a({}, File("a.bin")), b({}, File("b.bin"));
    Sim c({QStringLiteral("--refuse-erase-address"), QStringLiteral("0xFFFE0000")}, File("c.bin"));
    ASSERT_FALSE(a.Path().isEmpty() || b.Path().isEmpty() || c.Path().isEmpty());
    const QString map = QStringLiteral("COM11=%1,COM12=%2,COM13=%3").arg(a.Path(), b.Path(), c.Path());
    // No --yes: one Enter for the one notice of all three.
    const Batch r = RunBatch({QStringLiteral("--port-map"), map, QStringLiteral("--port"), QStringLiteral("COM11"),
                              QStringLiteral("--ports"), QStringLiteral("COM12,COM13"), QStringLiteral("--record"),
                              File("record.csv")},
                             "\n");
    EXPECT_EQ(r.exitCode, 1) << r.err.join('\n').toStdString();

    const QStringList notices = r.err.filter(QStringLiteral("[電源再投入"));
    ASSERT_EQ(notices.size(), 1) << r.err.join('\n').toStdString();
    EXPECT_EQ(notices.front(), QStringLiteral("[電源再投入: COM11, COM12, COM13] R/Wの電源を入れ直してください。"));

    // Every line up to the summary belongs to one reader/writer, whole.
    const qsizetype summaryAt = FindLine(r.out, QStringLiteral("^Port "));
    ASSERT_GT(summaryAt, 0);
    const QRegularExpression prefixed(QStringLiteral("^\\[COM1[123]\\]( (?!.*\\[COM).*)?$"));
    for (qsizetype i = 0; i < summaryAt - 1; ++i)
        EXPECT_TRUE(prefixed.match(r.out[i]).hasMatch()) << r.out[i].toStdString();
    EXPECT_EQ(r.out[summaryAt - 1], QString());

    const QStringList okSteps = {QStringLiteral("ボーレート変更 : OK"),
                                 QStringLiteral("書込設定       : OK"),
                                 QStringLiteral("ID照合         : OK"),
                                 QStringLiteral("イレース       : OK"),
                                 QStringLiteral("ライト         : OK"),
                                 QStringLiteral("ベリファイ     : OK"),
                                 QStringLiteral("ボーレート復元 : OK"),
                                 QStringLiteral("ROM Verision : DEMO-1.00"),
                                 QStringLiteral("アップデートが正常に終了しました。")};
    EXPECT_TRUE(InOrder(LinesOf(r.out, QStringLiteral("COM11")), okSteps));
    EXPECT_TRUE(InOrder(LinesOf(r.out, QStringLiteral("COM12")), okSteps));
    EXPECT_TRUE(InOrder(LinesOf(r.out, QStringLiteral("COM13")),
                        {QStringLiteral("ID照合         : OK"), QStringLiteral("イレース       : NG"),
                         QStringLiteral("ボーレート復元 : OK"), QStringLiteral("アップデートに失敗しました。"),
                         QStringLiteral("ソフトを終了し、R/Wの電源を入れ直してください。")}));

    const auto rows = Summary(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const QStringList okRow = {QStringLiteral("M515V7"), QStringLiteral("ZK4V1.00A"), QStringLiteral("DEMO-1.00"),
                               QStringLiteral("OK")};
    EXPECT_EQ(rows.at(QStringLiteral("COM11")).mid(1, 4), okRow);
    EXPECT_EQ(rows.at(QStringLiteral("COM12")).mid(1, 4), okRow);
    EXPECT_EQ(rows.at(QStringLiteral("COM13")).mid(1, 4),
              (QStringList{QStringLiteral("M515V7"), QStringLiteral("ZK4V1.00A"), QString(),
                           QStringLiteral("NG (イレース)")}));
    EXPECT_TRUE(rows.at(QStringLiteral("COM13")).last().endsWith(QStringLiteral(" s")));

    EXPECT_TRUE(FlashHolds(File("a.bin"), BuiltInImage()));
    EXPECT_TRUE(FlashHolds(File("b.bin"), BuiltInImage()));
    EXPECT_FALSE(FlashHolds(File("c.bin"), BuiltInImage()));

    // One row per update, read back.
    const auto record = ReadCsv(ReadFile(File("record.csv")).toStdString());
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->size(), 4u);
    std::map<std::string, std::vector<std::string>> byPort;
    for (size_t i = 1; i < record->size(); ++i) byPort[record->at(i)[3]] = record->at(i);
    ASSERT_EQ(byPort.size(), 3u);
    for (const char* port : {"COM11", "COM12"}) {
        const auto& f = byPort[port];
        ASSERT_EQ(f.size(), 19u);
        EXPECT_EQ(f[1], "zk4update-cli");
        EXPECT_EQ(f[4], "19200");
        EXPECT_EQ(f[5], "M515V7");
        EXPECT_EQ(f[7], "DEMO-1.00");
        EXPECT_EQ(f[10], "OK");
        EXPECT_EQ(f[12], "");
        EXPECT_EQ(f[14], "") << "no backup";
        EXPECT_EQ(f[15], "") << "no read-back";
        EXPECT_EQ(f[16], "") << "no log file";
    }
    const auto& ng = byPort["COM13"];
    ASSERT_EQ(ng.size(), 19u);
    EXPECT_EQ(ng[10], "NG");
    EXPECT_EQ(ng[11], "2");
    EXPECT_EQ(ng[12], "イレース");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                    .match(QString::fromStdString(ng[0]))
                    .hasMatch())
        << ng[0];
}

TEST_F(MultiPort, FaultOnOneLineCostsOnlyThatReader) {
    // A reader/writer on a line in real time (every byte its wire time), one
    // that vanishes in the middle, and one whose worker dies in its write.
    const QByteArray area = WriteSmallImage(File("small.mot"), 8192);
    Sim ok({QStringLiteral("--line-rate")}, File("ok.bin"));
    Sim gone({QStringLiteral("--vanish-after"), QStringLiteral("400")}, File("gone.bin"));
    Sim killed({QStringLiteral("--line-rate")}, File("killed.bin"));
    bool killedWorker = false;
    const Batch r =
        RunBatch({QStringLiteral("--yes"), QStringLiteral("--image"), File("small.mot"), QStringLiteral("--port-map"),
                  QStringLiteral("COM21=") + killed.Path(), QStringLiteral("--ports"),
                  ok.Path() + QLatin1Char(',') + gone.Path() + QStringLiteral(",COM21"), QStringLiteral("--record"),
                  File("record.csv")},
                 {}, [&](const QString& line, QProcess& cli) {
                     // Once its write has begun: the worker tells the
                     // coordinator of its next step just after this line,
                     // and the write of 32 units at the line's rate takes
                     // some 4.5 s, so a kill 1.5 s on lands inside it even
                     // on a starved machine.
                     if (killedWorker || line != QStringLiteral("[COM21] イレース       : OK")) return;
                     QThread::msleep(1500);
                     const qint64 worker = WorkerOf(cli.processId(), QStringLiteral("COM21"));
                     ASSERT_GT(worker, 0);
                     killedWorker = ::kill(pid_t(worker), SIGKILL) == 0;
                 });
    ASSERT_TRUE(killedWorker);
    EXPECT_EQ(r.exitCode, 1);

    const auto rows = Summary(r.out);
    ASSERT_EQ(rows.size(), 3u);
    QString okPort, gonePort;
    for (const auto& [port, cells] : rows) {
        if (port == QStringLiteral("COM21")) continue;
        (cells[4] == QStringLiteral("OK") ? okPort : gonePort) = port;
    }
    ASSERT_FALSE(okPort.isEmpty());
    ASSERT_FALSE(gonePort.isEmpty());
    EXPECT_TRUE(rows.at(gonePort)[4].startsWith(QStringLiteral("NG"))) << rows.at(gonePort)[4].toStdString();
    EXPECT_EQ(rows.at(QStringLiteral("COM21"))[4], QStringLiteral("NG (worker crashed)"));
    EXPECT_TRUE(FlashHolds(File("ok.bin"), area));
    EXPECT_TRUE(
        InOrder(LinesOf(r.out, okPort), {QStringLiteral("ライト         : OK"), QStringLiteral("ベリファイ     : OK"),
                                         QStringLiteral("アップデートが正常に終了しました。")}));

    // One row per reader/writer; the dead worker's comes from the coordinator.
    const QByteArray recordText = ReadFile(File("record.csv"));
    const auto record = ReadCsv(recordText.toStdString());
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->size(), 4u) << recordText.toStdString() << "\n"
                                  << r.out.join('\n').toStdString() << "\n"
                                  << r.err.join('\n').toStdString();
    std::map<std::string, std::vector<std::string>> byResult; // "OK", "crashed", "NG"
    for (size_t i = 1; i < record->size(); ++i) {
        const auto& f = record->at(i);
        ASSERT_EQ(f.size(), 19u);
        byResult[f[10] == "OK" ? "OK" : f[3] == "COM21" ? "crashed" : "NG"] = f;
    }
    ASSERT_EQ(byResult.size(), 3u);
    EXPECT_EQ(byResult["OK"][8], "small.mot");
    EXPECT_EQ(byResult["crashed"][10], "NG");
    EXPECT_EQ(byResult["crashed"][5], "M515V7");
    // The step it died in, with the FailCode a failure there sets (the
    // advice of a half-written reader/writer: re-write mode).
    EXPECT_EQ(byResult["crashed"][11], "3");
    EXPECT_EQ(byResult["crashed"][12], "ライト (worker crashed)");
    EXPECT_EQ(byResult["NG"][10], "NG");
    // The vanished reader/writer's update ran and ended at a step, the same
    // in the summary and in its row (a reader/writer refused or not found
    // would end NG too, but leave no row).
    EXPECT_EQ(byResult["NG"][3], gonePort.toStdString());
    EXPECT_FALSE(byResult["NG"][12].empty());
    EXPECT_EQ(rows.at(gonePort)[4], QStringLiteral("NG (%1)").arg(QString::fromStdString(byResult["NG"][12])));
}

TEST_F(MultiPort, VanishedReaderKeepsItsNameFromTheNextSimulator) {
    // The port lock goes by device path, and a run that lost its
    // reader/writer owns that path until it ends. A simulator started
    // meanwhile (by another test running at the same time) must not come up
    // under the vanished one's name, or its update is refused as in use.
    Sim gone({QStringLiteral("--vanish-after"), QStringLiteral("8")}, File("gone.bin"));
    ASSERT_FALSE(gone.Path().isEmpty());
    const QByteArray path = gone.Path().toUtf8();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "\x02\x00\x4F\x01\x00\x03\x55\x0D", 8), 8);
    QElapsedTimer t;
    t.start();
    while (QFile::exists(gone.Path()) && t.elapsed() < 5000) QThread::msleep(20);
    ::close(fd); // as the tool closes a port that hung up
    ASSERT_FALSE(QFile::exists(gone.Path())) << "the reader/writer did not vanish";

    Sim next({}, File("next.bin"));
    ASSERT_FALSE(next.Path().isEmpty());
    EXPECT_NE(next.Path().toStdString(), gone.Path().toStdString());
}

TEST_F(MultiPort, UsageErrors) {
    const QStringList rows[] = {
        {QStringLiteral("--all-ports"), QStringLiteral("--port"), QStringLiteral("COM3")},
        {QStringLiteral("--auto-check"), QStringLiteral("--ports"), QStringLiteral("COM3,COM4")},
        {QStringLiteral("--ports"), QStringLiteral("COM3,COM3")},
        {QStringLiteral("--ports"), QStringLiteral("COM3,com3")},
        {QStringLiteral("--ports"), QStringLiteral("COM3,")},
        {QStringLiteral("--ports"), QStringLiteral("COM3,PORT4")},
        {QStringLiteral("--port"), QStringLiteral("COM3"), QStringLiteral("--port"), QStringLiteral("COM03")},
        {QStringLiteral("--ports"), QStringLiteral("COM3,COM4"), QStringLiteral("--record"), QString()},
    };
    for (const QStringList& args : rows) EXPECT_EQ(RunBatch(args, {}).exitCode, 64) << args.join(' ').toStdString();
}
