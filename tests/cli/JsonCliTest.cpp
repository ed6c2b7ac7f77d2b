// zk4update-cli --json against zk4sim in real time: what a line controller
// reads. Every line of standard output is parsed and held against the
// schema (JsonEventSchema.h); the log stays on standard error. An OK run, an
// NG run, the runs that end before an update, and two ports at once.
#include "CliRunSupport.h"
#include "JsonEventSchema.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {
using namespace clitest;
using Json = nlohmann::ordered_json;

struct JsonCli : ::testing::Test {
    static void SetUpTestSuite() { MakeApp(); }
    QTemporaryDir dir;
    QString File(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// Every line of standard output is one object of the schema; the output
// ends with a line end.
std::vector<Json> Objects(const CliRun& r) {
    std::vector<Json> out;
    EXPECT_FALSE(r.lines.isEmpty());
    if (r.lines.isEmpty()) return out;
    EXPECT_EQ(r.lines.back(), QString()) << "the last object ends its line";
    for (qsizetype i = 0; i + 1 < r.lines.size(); ++i) {
        Json o;
        EXPECT_EQ(jsonschema::Check(r.lines[i].toStdString(), &o), "");
        out.push_back(o);
    }
    return out;
}

std::vector<std::string> Events(const std::vector<Json>& objects) {
    std::vector<std::string> out;
    for (const Json& o : objects) out.push_back(o["event"]);
    return out;
}

long long Ms(const Json& o) {
    const std::string t = o["time"]; // 2026-12-15T10:30:00.123Z
    return std::stoll(t.substr(11, 2)) * 3'600'000 + std::stoll(t.substr(14, 2)) * 60'000 +
           std::stoll(t.substr(17, 2)) * 1000 + std::stoll(t.substr(20, 3));
}
} // namespace

TEST_F(JsonCli, AnOkUpdate) {
    Sim sim({}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--port-map"), QStringLiteral("COM1=") + sim.Path(),
                             QStringLiteral("--record"), File("record.csv")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const std::vector<Json> objects = Objects(r);
    ASSERT_GE(objects.size(), 4u);
    const std::vector<std::string> events = Events(objects);
    EXPECT_EQ(events.front(), "start");
    EXPECT_EQ(events[1], "found");
    EXPECT_EQ(events.back(), "result");
    EXPECT_EQ(std::count(events.begin(), events.end(), "notice"), 2);
    for (const Json& o : objects) EXPECT_EQ(o["port"], "COM1");
    const Json& result = objects.back();
    EXPECT_EQ(result["result"], "OK");
    EXPECT_EQ(result["exit_status"], 0);
    EXPECT_EQ(result["rom_after"], "DEMO-1.00");
    EXPECT_EQ(result["record_file"], File("record.csv").toStdString());
    // A few progress objects a second at most, the first of each step at once.
    std::map<std::string, long long> lastOfStep;
    for (const Json& o : objects) {
        if (o["event"] != "progress") continue;
        const auto it = lastOfStep.find(o["step"]);
        if (it != lastOfStep.end()) {
            EXPECT_GE(Ms(o) - it->second, 200) << o.dump();
        }
        lastOfStep[o["step"]] = Ms(o);
    }
    // The log is the person's, on standard error; standard output holds objects alone.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\nライト         : OK\n")));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\nアップデートが正常に終了しました。\n")));
    EXPECT_TRUE(FlashHoldsImage(File("flash.bin")));
}

TEST_F(JsonCli, AnNgUpdate) {
    Sim sim({QStringLiteral("--wrong-crc")}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--port"), sim.Path(), QStringLiteral("--record"),
                             File("record.csv")});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<Json> objects = Objects(r);
    ASSERT_FALSE(objects.empty());
    const Json& result = objects.back();
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["port"], sim.Path().toStdString()) << "the port as it was named";
    EXPECT_EQ(result["result"], "NG");
    EXPECT_EQ(result["exit_status"], 1);
    EXPECT_EQ(result["reason"], "step_failed");
    EXPECT_EQ(result["failed_step"], "ベリファイ");
    EXPECT_EQ(result["advice"], "power_cycle_then_retry");
    EXPECT_EQ(result["rom_before"], "ZK4V1.00A");
    EXPECT_TRUE(result["rom_after"].is_null());
    const bool verifyNg = std::any_of(objects.begin(), objects.end(), [](const Json& o) {
        return o["event"] == "step" && o["step"] == "ベリファイ" && o["result"] == "NG";
    });
    EXPECT_TRUE(verifyNg);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\nベリファイ     : NG\n")));
}

// The update goes on, and says what it could not keep: a record row that
// cannot be written (the record's name is a folder), a backup that read an
// erased user area (what a boot program without ID code protection may
// leave; here a reader/writer whose last update failed, written again in
// re-write mode). The exit status stays the reader/writer's result.
TEST_F(JsonCli, AMissingRecordRowAndABlankBackupAreSaid) {
    QFile blank(File("blank.bin"));
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.write(QByteArray(262144, char(0xFF)));
    blank.close();
    ASSERT_TRUE(QDir().mkpath(File("record-is-a-folder")));
    Sim sim({QStringLiteral("--flash-in"), File("blank.bin")}, File("flash.bin"));
    ASSERT_FALSE(sim.Path().isEmpty());
    const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--port"), sim.Path(), QStringLiteral("--record"),
                             File("record-is-a-folder"), QStringLiteral("--backup"), File("old.mot"),
                             QStringLiteral("--rewrite")});
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const std::vector<Json> objects = Objects(r);
    ASSERT_FALSE(objects.empty());
    const Json& result = objects.back();
    EXPECT_EQ(result["result"], "OK");
    EXPECT_TRUE(result["record_file"].is_null());
    ASSERT_TRUE(result["record_error"].is_string());
    EXPECT_FALSE(result["record_error"].get<std::string>().empty());
    EXPECT_EQ(result["backup_file"], File("old.mot").toStdString());
    EXPECT_EQ(result["backup_blank"], true);
    EXPECT_TRUE(QFile::exists(File("old.mot"))) << "written as read";
    // The log's last lines say both.
    const QStringList log = r.errors.split(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("注意: 読み出した領域はすべて消去済み（FF）です。このファイルにファームウェアはなく、"
                                            "元に戻すためには使えません")))
        << r.errors.toStdString();
    const qsizetype ok = log.indexOf(QStringLiteral("アップデートが正常に終了しました。"));
    const qsizetype missing = log.indexOf(
        QRegularExpression(QStringLiteral("^NG: アップデート記録に書き込めませんでした（この更新の行はありません）: .*record-is-a-folder \\(.+\\)$")));
    ASSERT_GE(ok, 0);
    EXPECT_GT(missing, ok) << r.errors.toStdString();
}

// Runs that end before an update: nothing found, a backup file that is
// there, a usage error. Each but the usage error says so in its result.
TEST_F(JsonCli, RunsThatEndBeforeAnUpdate) {
    {
        SCOPED_TRACE("no reader/writer");
        const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--port"), QStringLiteral("COM200"),
                                 QStringLiteral("--record"), File("record.csv")});
        EXPECT_EQ(r.exitCode, 2);
        const std::vector<Json> objects = Objects(r);
        EXPECT_EQ(Events(objects), (std::vector<std::string>{"start", "result"}));
        if (objects.size() == 2) {
            EXPECT_EQ(objects[1]["reason"], "not_found");
            EXPECT_EQ(objects[1]["exit_status"], 2);
            EXPECT_TRUE(objects[1]["record_file"].is_null()) << "no update, no row";
        }
        EXPECT_TRUE(r.errors.contains(QStringLiteral("R/Wモジュールが見つかりませんでした。")));
        EXPECT_FALSE(QFile::exists(File("record.csv")));
    }
    {
        SCOPED_TRACE("backup file there");
        QFile taken(File("old.mot"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.close();
        const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--backup"), File("old.mot")});
        EXPECT_EQ(r.exitCode, 73);
        const std::vector<Json> objects = Objects(r);
        ASSERT_EQ(Events(objects), (std::vector<std::string>{"start", "result"}));
        EXPECT_EQ(objects[1]["reason"], "file_exists");
        EXPECT_EQ(objects[0]["backup_file"], File("old.mot").toStdString());
    }
    for (const QStringList& args : {QStringList{QStringLiteral("--json"), QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("--json"), QStringLiteral("--image-info")}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_EQ(r.lines, QStringList{QString()}) << "a usage error writes no object";
        EXPECT_TRUE(r.errors.startsWith(QStringLiteral("zk4update-cli: ")));
    }
}

// Two reader/writers, one whose CRC is wrong: each object carries its
// port, each port ends with its result, the batch with its summary.
TEST_F(JsonCli, TwoPortsAtOnce) {
    Sim a({}, File("a.bin")), b({QStringLiteral("--wrong-crc")}, File("b.bin"));
    ASSERT_FALSE(a.Path().isEmpty() || b.Path().isEmpty());
    const CliRun r = RunCli({QStringLiteral("--json"), QStringLiteral("--port-map"),
                             QStringLiteral("COM11=%1,COM12=%2").arg(a.Path(), b.Path()), QStringLiteral("--ports"),
                             QStringLiteral("COM11,COM12"), QStringLiteral("--record"), File("record.csv")});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<Json> objects = Objects(r);
    ASSERT_FALSE(objects.empty());
    std::map<std::string, std::vector<std::string>> byPort;
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
        ASSERT_TRUE(objects[i]["port"].is_string()) << objects[i].dump();
        byPort[objects[i]["port"]].push_back(objects[i]["event"]);
    }
    ASSERT_EQ(byPort.size(), 2u);
    for (const auto& [port, events] : byPort) {
        SCOPED_TRACE(port);
        EXPECT_EQ(events.front(), "start");
        EXPECT_EQ(events.back(), "result");
        EXPECT_EQ(std::count(events.begin(), events.end(), "result"), 1);
    }
    std::map<std::string, std::string> results;
    for (const Json& o : objects)
        if (o["event"] == "result") results[o["port"]] = o["result"];
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"COM11", "OK"}, {"COM12", "NG"}}));
    const Json& summary = objects.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_TRUE(summary["port"].is_null()) << "the batch's own object";
    EXPECT_EQ(summary["exit_status"], 1);
    EXPECT_EQ(summary["ok"], 1);
    EXPECT_EQ(summary["ng"], 1);
    ASSERT_EQ(summary["ports"].size(), 2u);
    EXPECT_EQ(summary["ports"][1]["failed_step"], "ベリファイ");
    // The workers' log lines, whole and prefixed, and the table on standard error.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\n[COM11] ライト         : OK\n")));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\n[COM12] ベリファイ     : NG\n")));
    EXPECT_TRUE(r.errors.contains(QStringLiteral("\nPort   Model")));
}
