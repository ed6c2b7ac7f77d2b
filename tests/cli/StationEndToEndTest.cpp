// zk4update-cli --station in real time against zk4sim playing a fixture's
// line of units: three units in a row on a port that comes and goes, and
// Ctrl+C typed in the terminal while the last one stands there; an NG unit swapped at once for one that ends OK;
// SIGTERM to the coordinator alone during a write, with the fixture's
// power-cycle command. Runs are few and short: a small image, a short reset
// wait, units taken away soon after their update.
#include "CliRunSupport.h"
#include "CsvReader.h"
#include "JsonEventSchema.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {
using namespace clitest;

// Polls `done` every 200 ms for up to `ms`.
template <class F> bool WaitUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents();
        ::usleep(200'000);
    }
    return true;
}

struct Station : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The built-in image's first `bytes` as S-records.
    void SmallImage(int bytes) { ASSERT_FALSE(WriteSmallImage(File("small.mot"), bytes).isEmpty()); }
    QStringList StationArgs(const QString& port) const {
        return {QStringLiteral("--station"), QStringLiteral("--port"), port, QStringLiteral("--image"),
                File("small.mot"), QStringLiteral("--res-wait"), QStringLiteral("200"), QStringLiteral("--record"),
                File("record.csv")};
    }
};

// Every object of a station's stream held to the schema; the objects by event.
std::multimap<std::string, jsonschema::Json> CheckedObjects(const QByteArray& out) {
    std::multimap<std::string, jsonschema::Json> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        jsonschema::Json o;
        const std::string error = jsonschema::CheckStation(line.toStdString(), &o);
        EXPECT_EQ(error, "");
        if (error.empty()) objects.emplace(o["event"].get<std::string>(), o);
    }
    return objects;
}

// Three units, one after another, all OK, on a port that goes with each unit
// (the adapter on the unit's cable) and comes back with the next; each
// power-cycle notice answered by Enter at the terminal. The third stays on
// the fixture and is not written again; Ctrl+C while the station waits for
// it to leave ends the shift with its totals and exit status 0.
TEST_F(Station, ThreeUnitsThenCtrlCWhileWaiting) {
    SmallImage(1024);
    const QString port = File("fixture");
    Sim sim({QStringLiteral("--units"), QStringLiteral("3"), QStringLiteral("--last-unit-stays"),
             QStringLiteral("--unit-stay-ms"), QStringLiteral("500"), QStringLiteral("--unit-away-ms"),
             QStringLiteral("1500"), QStringLiteral("--link"), port, QStringLiteral("--unplug")},
            File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    TerminalRun run(StationArgs(port));
    const QString prompt = QStringLiteral("電源再投入後OKを押してください。");
    for (int unit = 1; unit <= 3; ++unit) {
        const QString notice = QStringLiteral("[電源再投入: %1] R/Wの電源を入れ直してください。").arg(port);
        ASSERT_TRUE(run.WaitFor(QStringLiteral("unit %1 arrived").arg(unit), 60000)) << run.Output().toStdString();
        QElapsedTimer t;
        t.start();
        while (run.Output().count(notice) < unit && t.elapsed() < 60000) run.Idle(200);
        ASSERT_EQ(run.Output().count(notice), unit) << run.Output().toStdString();
        run.Type("\r");
        ASSERT_TRUE(run.WaitFor(QStringLiteral("unit %1: OK").arg(unit), 60000)) << run.Output().toStdString();
    }
    EXPECT_TRUE(run.Output().contains(QStringLiteral("unit 1 left (gone)"))) << run.Output().toStdString();
    EXPECT_TRUE(run.Output().contains(QStringLiteral("unit 2 left (gone)"))) << run.Output().toStdString();
    // It stays: several rounds of the station's probes find it there.
    run.Idle(4000);
    EXPECT_FALSE(run.Output().contains(QStringLiteral("unit 3 left"))) << run.Output().toStdString();
    EXPECT_FALSE(run.Output().contains(QStringLiteral("unit 4"))) << run.Output().toStdString();
    run.Type("\x03");
    EXPECT_EQ(run.Finish(20000), 0) << run.Output().toStdString();
    const QString out = run.Output();
    EXPECT_TRUE(out.contains(QStringLiteral("shift totals:"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("fixture\\s+3\\s+3\\s+0\\s+0\\s+0\\s+\\d+\\.\\d s"))))
        << out.toStdString();
    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) EXPECT_EQ(r.at("Result"), "OK");
    // Three units, three firmwares before.
    EXPECT_EQ(rows[0].at("ROM version before"), "ZK4V1.00A");
    EXPECT_EQ(rows[1].at("ROM version before"), "ZK4V0.02A");
    EXPECT_EQ(rows[2].at("ROM version before"), "ZK4V0.03A");
}

// A unit that ends NG (its CRC lies) is swapped at once, faster than the
// station's probes can see it go: its factory data tells the next unit from
// it, the next one is updated (OK), the NG unit is not written twice, and
// the shift ends 1. Every object is the schema's and carries its unit.
TEST_F(Station, NgUnitSwappedAtOnceThenOk) {
    SmallImage(512);
    Sim sim({QStringLiteral("--units"), QStringLiteral("2"), QStringLiteral("--wrong-crc-unit"), QStringLiteral("1"),
             QStringLiteral("--unit-stay-ms"), QStringLiteral("500"), QStringLiteral("--unit-away-ms"),
             QStringLiteral("0")},
            File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QProcess cli;
    cli.start(QStringLiteral(ZK4_CLI_PATH), StationArgs(sim.Path()) + QStringList{QStringLiteral("--yes"),
                                                                                  QStringLiteral("--json"),
                                                                                  QStringLiteral("--config"), kConfig});
    QByteArray out;
    ASSERT_TRUE(WaitUntil(
        [&] {
            out += cli.readAllStandardOutput();
            return out.contains("\"event\":\"left\"") && out.count("\"event\":\"result\"") >= 2;
        },
        120000))
        << out.toStdString();
    ::kill(pid_t(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(20000));
    out += cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();

    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Result"), "NG");
    EXPECT_EQ(rows[0].at("ROM version before"), "ZK4V1.00A");
    EXPECT_EQ(rows[1].at("Result"), "OK");
    EXPECT_EQ(rows[1].at("ROM version before"), "ZK4V0.02A");

    const auto objects = CheckedObjects(out);
    std::vector<jsonschema::Json> arrived;
    for (auto [it, end] = objects.equal_range("arrived"); it != end; ++it) arrived.push_back(it->second);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0]["unit"], 1);
    EXPECT_EQ(arrived[1]["unit"], 2);
    EXPECT_NE(arrived[0]["unit_id"], arrived[1]["unit_id"]);
    EXPECT_EQ(arrived[0]["rom_version"], "ZK4V1.00A");
    EXPECT_EQ(arrived[1]["rom_version"], "ZK4V0.02A");
    const auto left = objects.find("left");
    ASSERT_NE(left, objects.end());
    EXPECT_EQ(left->second["unit"], 1);
    EXPECT_EQ(left->second["how"], "swapped");
    const auto shift = objects.find("shift");
    ASSERT_NE(shift, objects.end());
    EXPECT_EQ(shift->second["exit_status"], 1);
    EXPECT_EQ(shift->second["ok"], 1);
    EXPECT_EQ(shift->second["ng"], 1);
    EXPECT_EQ(shift->second["units"], 2);
}

// SIGTERM to the coordinator alone during the write: the unit is finished
// (its power cycled by the fixture's command, given the port's name), the
// station stops, and the shift ends 0 with that one unit.
TEST_F(Station, SigtermToCoordinatorDuringWrite) {
    SmallImage(8192);
    Sim sim({QStringLiteral("--line-rate"), QStringLiteral("--needs-power-cycle")}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    // The fixture's command: records its argument, then cycles the power.
    const QString cycle = File("cycle.sh");
    {
        QFile f(cycle);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nkill -USR1 %2\n")
                    .arg(File("cycled.txt"))
                    .arg(sim.ProcessId())
                    .toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QProcess cli;
    cli.start(QStringLiteral(ZK4_CLI_PATH),
              StationArgs(sim.Path()) + QStringList{QStringLiteral("--power-cycle-cmd"), cycle, QStringLiteral("--json"),
                                                    QStringLiteral("--config"), kConfig});
    QByteArray out, err;
    ASSERT_TRUE(WaitUntil(
        [&] {
            out += cli.readAllStandardOutput();
            return out.contains("\"step\":\"イレース\",\"result\":\"OK\"");
        },
        60000))
        << out.toStdString();
    ::kill(pid_t(cli.processId()), SIGTERM);
    ASSERT_TRUE(cli.waitForFinished(60000));
    out += cli.readAllStandardOutput();
    err = cli.readAllStandardError();
    EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("中断できません")) << err.toStdString();

    const auto rows = RecordRows(File("record.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Result"), "OK");
    EXPECT_EQ(ReadAll(File("cycled.txt")), sim.Path().toUtf8() + "\n");
    const auto objects = CheckedObjects(out);
    bool byCommand = false;
    for (auto [it, end] = objects.equal_range("notice"); it != end; ++it)
        byCommand = byCommand || it->second["answered_by"] == "command";
    EXPECT_TRUE(byCommand);
    const auto shift = objects.find("shift");
    ASSERT_NE(shift, objects.end());
    EXPECT_EQ(shift->second["ok"], 1);
    EXPECT_EQ(shift->second["units"], 1);
}

} // namespace
