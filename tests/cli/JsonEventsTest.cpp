// The --json event stream in virtual time: whole updates against the
// simulated reader/writer with the stream hooked where the command line
// hooks it, every line read back by a JSON parser and held against the
// schema; and the pieces a line controller relies on (the time's form,
// texts that cannot break a line, the coordinator's objects).
#include "EmbeddedFirmware.h"
#include "JsonEventHooks.h"
#include "JsonEventSchema.h"
#include "JsonEvents.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {
using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// Runs whole updates on a virtual clock and looks at the JSON lines they leave. UpdateWithEvents
// builds a rig with one simulated device, lets a test adjust it, tells the update to
// TJsonRunEvents through JsonEventHooks, and parses what was written into an EventRun. The tests
// then pick objects by position or by event name. Those further down need no rig: they call the
// event writer, the time text and the coordinator's line functions directly. The order in
// UpdateWithEvents matters, since the run must have ended before its lines are parsed.
struct EventRun {
    std::vector<std::string> lines;
    std::vector<Json> objects;
    // Needs at least one object; back() of an empty vector is undefined.
    const Json& Last() const { return objects.back(); }
    // Keeps the stream's order, so Of("step")[3] is the fourth step told.
    std::vector<Json> Of(const std::string& event) const {
        std::vector<Json> out;
        for (const Json& o : objects)
            if (o["event"] == event) out.push_back(o);
        return out;
    }
};

// One update on COM1 in virtual time; "time" follows the virtual clock.
// `prepare` sets the run's options (and the info its start object gets).
EventRun UpdateWithEvents(SimBootConfig boot = {},
                          const std::function<void(UpdateRig&, TJsonRunInfo&)>& prepare = {}) {
    UpdateRig rig;
    rig.AddDevice("COM1", {}, boot);
    rig.CreateController();
    EventRun run;
    TJsonRunInfo info;
    // Comes after the device and the controller exist, so a test may reach into rig.devices, and
    // before the run info is copied into the fields below. Tool, version, port, cpu, romSize and
    // recordFile are set afterwards and win over what `prepare` wrote; backupFile, readFile,
    // readOnly and skipSame are left as it set them.
    if (prepare) prepare(rig, info);
    info.tool = "zk4update-cli";
    info.version = "1.0.0";
    info.port = "COM1";
    info.cpu = "RX231";
    info.romSize = "256K";
    info.recordFile = "/rec/zk4update-record.csv";
    // The line arrives with its line end, which the loop at the end cuts off and checks.
    TJsonRunEvents events(info, [&](const std::string& line) { run.lines.push_back(line); });
    // Ticks and wall time come from the same virtual clock, so one tick is one millisecond in
    // "time" and spacing can be checked exactly, however fast the test runs. The fixed base only
    // makes the times look real: tick 0 reads 05:46:40.000.
    events.ticks = [&] { return rig.clock.GetTickCount(); };
    events.now = [&] { return system_clock::time_point(milliseconds(1'765'000'000'000LL + rig.clock.GetTickCount())); };
    JsonEventHooks hooks(events, "yes");
    UpdateTelling(rig, events, hooks);
    // Both must agree, the outcome the update recorded and the label it put on the result window;
    // otherwise the run is ended as a failed step with status 1.
    const bool ok = rig.update.Outcome.ok && rig.result.label1 == "OK";
    events.RunEnded(ok ? 0 : 1, ok ? "" : RunEndReason::StepFailed, &rig.update);
    // Check gets the line without its last character, and the next test shows that this character
    // was the one line end. Objects are kept even when a check fails, so objects[i] always belongs
    // to lines[i].
    for (const std::string& line : run.lines) {
        Json o;
        EXPECT_EQ(jsonschema::Check(line.substr(0, line.size() - 1), &o), "");
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per object";
        run.objects.push_back(o);
    }
    return run;
}

// Milliseconds within the hour: 10:30:00.123 gives 30 * 60000 + 0 * 1000 + 123 = 1800123. The hour
// is left out, so differences hold only while a run stays inside one clock hour; from tick 0 at
// 05:46:40 that leaves 13 min 20 s.
long long Ms(const Json& o) {
    const std::string t = o["time"];
    return std::stoll(t.substr(17, 2)) * 1000 + std::stoll(t.substr(20, 3)) + std::stoll(t.substr(14, 2)) * 60000;
}
} // namespace

TEST(JsonEvents, AnOkUpdateFromStartToResult) {
    const EventRun run = UpdateWithEvents();
    // ASSERT, not EXPECT, since the lines below index into the vector.
    ASSERT_GE(run.objects.size(), 4u);
    EXPECT_EQ(run.objects.front()["event"], "start");
    EXPECT_EQ(run.objects.front()["image_crc"].get<std::string>().size(), 4u);
    EXPECT_EQ(run.objects[1]["event"], "found");
    EXPECT_EQ(run.objects[1]["model"], "M515V7") << "the reply's padding is gone";
    for (const Json& o : run.objects) EXPECT_EQ(o["port"], "COM1");

    std::vector<std::string> steps;
    for (const Json& o : run.Of("step")) steps.push_back(o["step"].get<std::string>() + " " + o["result"].get<std::string>());
    // The full list in order, so an extra, missing or swapped step fails too. The bit rate is
    // raised first and restored last.
    EXPECT_EQ(steps, (std::vector<std::string>{"ボーレート変更 OK", "書込設定 OK", "ID照合 OK", "イレース OK", "ライト OK",
                                               "ベリファイ OK", "ボーレート復元 OK"}));
    // The notice, shown then answered, before the restore's step line.
    const auto notices = run.Of("notice");
    // One notice makes two objects, because the hooks' Show tells NoticeShown and then at once
    // NoticeAnswered with the "yes" given to them.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]["state"], "shown");
    EXPECT_EQ(notices[1]["answered_by"], "yes");

    const Json& r = run.Last();
    EXPECT_EQ(r["event"], "result");
    EXPECT_EQ(r["result"], "OK");
    EXPECT_EQ(r["exit_status"], 0);
    // An empty reason handed to RunEnded is written as null, not as an empty string.
    EXPECT_TRUE(r["reason"].is_null() && r["advice"].is_null() && r["failed_step"].is_null());
    EXPECT_EQ(r["rom_before"], "ZK4V1.00A");
    EXPECT_EQ(r["rom_after"], "DEMO-1.00");
    EXPECT_GT(r["duration_ms"].get<long long>(), 0);
    EXPECT_EQ(r["record_file"], "/rec/zk4update-record.csv");
}

// The gauge moves with every unit; the objects come a few times a second at
// most, and every step begins with one.
TEST(JsonEvents, ProgressIsSpacedAndEachStepOpensWithOne) {
    const EventRun run = UpdateWithEvents();
    std::map<std::string, std::vector<long long>> times;
    // The step of the previous progress object. A different name means that a new step has begun,
    // and its first object must stand at 0 percent.
    std::string last;
    for (const Json& o : run.objects) {
        if (o["event"] != "progress") continue;
        const std::string step = o["step"];
        if (step != last) {
            EXPECT_EQ(o["percent"], 0) << step;
        }
        last = step;
        times[step].push_back(Ms(o));
        EXPECT_GE(o["percent"].get<int>(), 0);
        EXPECT_LE(o["percent"].get<int>(), 100);
    }
    // operator[] makes an empty entry for a step that never came, so a missing write step fails
    // here with size 0. Three objects give two gaps to measure.
    ASSERT_GE(times["ライト"].size(), 3u) << "the write is long enough to be followed";
    // Gaps are taken inside one step only: a new step's first object comes at once, however short
    // the time since the last one. A step with a single object has no gap to test.
    for (const auto& [step, t] : times)
        for (size_t i = 1; i < t.size(); ++i)
            EXPECT_GE(t[i] - t[i - 1], long(TJsonRunEvents::ProgressIntervalMs)) << step;
}

TEST(JsonEvents, AnNgUpdateNamesItsStepAndTheAdvice) {
    // Each case makes the simulated boot program fail in one place and names the step and the
    // advice the result must carry.
    struct Case {
        const char* name;
        SimBootConfig boot;
        const char* step;
        const char* advice;
    };
    // All three start from the defaults and change one setting each, so no case can fail for
    // another's reason.
    SimBootConfig wrongCrc, refusedErase, refusedWrite;
    wrongCrc.wrongCrc = true;
    refusedErase.refuseEraseAddress = 0xFFFE0000u;
    // The RX's flash ends at 0xFFFFFFFF, so 256 KB begin at 0xFFFC0000 and this address lies 0x100
    // bytes in. The erase has passed by then and the write has begun, and this case alone expects
    // the rewrite advice.
    refusedWrite.refuseProgramAddress = 0xFFFC0100u;
    for (const Case& c : {Case{"wrong CRC", wrongCrc, "ベリファイ", "power_cycle_then_retry"},
                          Case{"erase refused", refusedErase, "イレース", "power_cycle_then_retry"},
                          Case{"write refused", refusedWrite, "ライト", "power_cycle_then_rewrite"}}) {
        SCOPED_TRACE(c.name);
        const EventRun run = UpdateWithEvents(c.boot);
        const Json& r = run.Last();
        EXPECT_EQ(r["result"], "NG");
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["exit_status"], 1);
        EXPECT_EQ(r["reason"], "step_failed");
        EXPECT_EQ(r["failed_step"], c.step);
        EXPECT_EQ(r["advice"], c.advice);
        EXPECT_TRUE(r["rom_after"].is_null());
        const auto steps = run.Of("step");
        // The failure must be told twice, by the step's own object when it happens and by
        // failed_step in the result.
        const bool told = std::any_of(steps.begin(), steps.end(),
                                      [&](const Json& s) { return s["step"] == c.step && s["result"] == "NG"; });
        EXPECT_TRUE(told) << "the failing step's own object says NG";
    }
}

// The files a run leaves: a backup, a read-out (which leaves no record
// row), and nothing written at all when the image is there already.
TEST(JsonEvents, BackupReadOutAndSameFirmware) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zk4-json-events-test";
    // A run cut short may have left files here, and a backup file already there is a reason for a
    // run to end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string backup = (dir / "old.mot").string(), readOut = (dir / "read.mot").string();
    {
        SCOPED_TRACE("backup");
        // The same path goes to two places: Options makes the update write the backup, info puts
        // it into the start object. Setting one alone would leave the stream and the run at odds.
        const EventRun run = UpdateWithEvents({}, [&](UpdateRig& rig, TJsonRunInfo& info) {
            rig.update.Options.files = &rig.files;
            rig.update.Options.backupPath = info.backupFile = backup;
        });
        EXPECT_EQ(run.objects.front()["backup_file"], backup);
        EXPECT_EQ(run.Last()["result"], "OK");
        EXPECT_EQ(run.Last()["backup_file"], backup);
        EXPECT_EQ(run.Last()["backup_blank"], false) << "the file holds the old firmware";
        // Index 3 follows bit rate, write settings and ID check. In a run without a backup the
        // erase holds this place.
        EXPECT_EQ(run.Of("step")[3]["step"], "バックアップ") << "after the ID check, before the erase";
    }
    {
        SCOPED_TRACE("a backup of an erased user area");
        const EventRun run = UpdateWithEvents({}, [&](UpdateRig& rig, TJsonRunInfo& info) {
            // Fills the flash with FF before the connection is made, so the backup reads nothing
            // but erased bytes. The first block's old.mot is removed so that this run writes its
            // own.
            std::vector<uint8_t>& flash = rig.devices.at("COM1")->flash.bytes;
            std::fill(flash.begin(), flash.end(), uint8_t(0xFF));
            std::filesystem::remove(backup);
            rig.update.Options.files = &rig.files;
            rig.update.Options.backupPath = info.backupFile = backup;
        });
        EXPECT_EQ(run.Last()["result"], "OK");
        EXPECT_EQ(run.Last()["backup_file"], backup) << "written as read";
        EXPECT_EQ(run.Last()["backup_blank"], true) << "but no way back";
    }
    {
        SCOPED_TRACE("read-out");
        // readOnly turns the operation into "read" and makes record_file null, although
        // UpdateWithEvents fills in a record path for every run.
        const EventRun run = UpdateWithEvents({}, [&](UpdateRig& rig, TJsonRunInfo& info) {
            rig.update.Options.files = &rig.files;
            rig.update.Options.readPath = info.readFile = readOut;
            info.readOnly = true;
            info.recordFile = "/rec/zk4update-record.csv";
        });
        EXPECT_EQ(run.objects.front()["operation"], "read");
        EXPECT_TRUE(run.objects.front()["record_file"].is_null()) << "a read-out leaves no row";
        EXPECT_EQ(run.Last()["operation"], "read");
        EXPECT_EQ(run.Last()["result"], "OK");
        EXPECT_EQ(run.Last()["read_file"], readOut);
        EXPECT_TRUE(run.Last()["record_file"].is_null());
        EXPECT_TRUE(run.Last()["backup_blank"].is_null()) << "no backup";
        // A read-out must leave the device as it was, so no erase step may appear.
        for (const Json& o : run.Of("step")) EXPECT_NE(o["step"], "イレース");
    }
    {
        SCOPED_TRACE("the image is there already");
        const EventRun run = UpdateWithEvents({}, [&](UpdateRig& rig, TJsonRunInfo& info) {
            // The image in the flash already, the top 16 KB as the device has it.
            std::vector<uint8_t>& flash = rig.devices.at("COM1")->flash.bytes;
            // 0x3C000 is 245760 bytes, 240 of the 256 KB; the bytes from that offset on stay
            // untouched.
            std::copy(EmbeddedFirmwareData(), EmbeddedFirmwareData() + 0x3C000, flash.begin());
            rig.update.Options.skipSame = info.skipSame = true;
        });
        EXPECT_EQ(run.objects.front()["skip_same"], true);
        // "same" is a result of its own, yet it counts as ok, and rom_after names the firmware
        // that is there.
        EXPECT_EQ(run.Last()["result"], "same");
        EXPECT_EQ(run.Last()["ok"], true);
        EXPECT_EQ(run.Last()["rom_after"], "DEMO-1.00");
        for (const Json& o : run.Of("step")) EXPECT_NE(o["step"], "ライト");
    }
    std::filesystem::remove_all(dir);
}

TEST(JsonEvents, ARunRefusedBeforeItsImageStillStartsAndEndsOnce) {
    std::vector<std::string> lines;
    TJsonRunInfo info;
    info.tool = "zk4update-cli";
    info.cpu = "RX630";
    info.romSize = "256K";
    info.backupFile = "/x/old.mot";
    // RunStarted is never called. The first RunEnded has to write the missing start object before
    // its result, and the second must write nothing, so a reader sees one start and one result.
    // The null stands for an update that never began, which is why duration and advice are null.
    TJsonRunEvents events(info, [&](const std::string& l) { lines.push_back(l); });
    events.RunEnded(73, RunEndReason::FileExists, nullptr);
    events.RunEnded(73, RunEndReason::FileExists, nullptr);
    ASSERT_EQ(lines.size(), 2u) << "start and one result";
    Json start, result;
    EXPECT_EQ(jsonschema::Check(lines[0], &start), "");
    EXPECT_EQ(jsonschema::Check(lines[1], &result), "");
    EXPECT_TRUE(start["image_crc"].is_null());
    EXPECT_TRUE(start["port"].is_null()) << "looked for, not named";
    EXPECT_EQ(start["backup_file"], "/x/old.mot");
    EXPECT_EQ(result["reason"], "file_exists");
    EXPECT_EQ(result["exit_status"], 73);
    EXPECT_TRUE(result["duration_ms"].is_null() && result["advice"].is_null());
}

TEST(JsonEvents, TimeIsUtcWithMilliseconds) {
    // Zero shows the padding of each part, the second is the last millisecond of a leap day, where
    // rounding up would change the date, and the third has a different value in most places.
    const struct {
        long long ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'709'251'199'999LL, "2024-02-29T23:59:59.999Z"},
        {1'797'330'600'123LL, "2026-12-15T10:30:00.123Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(UtcTimeText(system_clock::time_point(milliseconds(c.ms))), c.text);
}

// A model name, a ROM version or a file name is outside text: whatever it
// holds, the object stays one line that a parser reads back.
TEST(JsonEvents, OutsideTextsCannotBreakALine) {
    // The length 7 keeps the NUL inside the text: 4 characters, the NUL, then 2 more. Without it
    // the string would end after "M515".
    const std::string texts[] = {"a\nb\r\"c\"\\", std::string("M515\0V7", 7), "\xFF\xFEzk4", "イレース\t"};
    for (const std::string& t : texts) {
        const std::string line = JsonLine(Json{{"event", "step"}, {"step", t}});
        // The first line end found must be the last character, so a line end inside the text has
        // been escaped.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const Json back = Json::parse(line, nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << line;
        // FF occurs nowhere in valid UTF-8, so this text is replaced in part and cannot come back
        // equal; it only has to parse.
        if (t[0] != '\xFF') {
            EXPECT_EQ(back["step"], t);
        }
    }
    // One stray byte becomes the three bytes of U+FFFD and the text after it is kept, so 4 bytes
    // turn into 6.
    EXPECT_EQ(Json::parse(JsonLine(Json{{"s", "\xFFzk4"}}))["s"], "\xEF\xBF\xBDzk4") << "U+FFFD for a stray byte";
}

TEST(JsonEvents, TheCoordinatorsObjects) {
    std::string out;
    bool result = false;
    // A worker's object takes the worker's port, whatever it said.
    ASSERT_TRUE(JsonLineForPort(R"({"event":"result","time":"t","port":"COM1","ok":true})", "/dev/ttyUSB0", out, result));
    EXPECT_TRUE(result);
    // Compared as text, not parsed: the new port stands where the old one was, the key order is
    // kept, and one line end closes the line.
    EXPECT_EQ(out, "{\"event\":\"result\",\"time\":\"t\",\"port\":\"/dev/ttyUSB0\",\"ok\":true}\n");
    // An object without a port gets one, and an event other than "result" leaves the flag false.
    // The coordinator can tell by this flag whether a worker has given its result.
    ASSERT_TRUE(JsonLineForPort(R"({"event":"step","time":"t"})", "COM3", out, result));
    EXPECT_FALSE(result);
    EXPECT_EQ(Json::parse(out)["port"], "COM3");
    // Valid JSON is not enough: the array and the bare string are refused like the log line and
    // the cut-off object.
    for (const char* notObject : {"", "ライト : OK", "[1,2]", "{\"event\":", "\"text\""})
        EXPECT_FALSE(JsonLineForPort(notObject, "COM3", out, result)) << notObject;

    const auto t = system_clock::time_point(milliseconds(0));
    Json lost;
    // A lost worker left no exit status; the -1 passed for it comes out as null. The step it was
    // in is kept as failed_step.
    EXPECT_EQ(jsonschema::Check(JsonLostWorkerLine("COM4", RunEndReason::WorkerCrashed, -1, "ライト", t), &lost), "");
    EXPECT_TRUE(lost["exit_status"].is_null());
    EXPECT_EQ(lost["failed_step"], "ライト");
    EXPECT_TRUE(lost["record_file"].is_null());
    EXPECT_TRUE(lost["record_error"].is_null());
    // The row the coordinator wrote for it, or why it could not.
    EXPECT_EQ(jsonschema::Check(JsonLostWorkerLine("COM4", RunEndReason::WorkerCrashed, -1, "ライト", t, "/r.csv"), &lost),
              "");
    EXPECT_EQ(lost["record_file"], "/r.csv");
    EXPECT_TRUE(lost["record_error"].is_null());
    // With both a path and an error given, the error wins: record_file is null, so a reader never
    // takes the path for a written row.
    EXPECT_EQ(jsonschema::Check(JsonLostWorkerLine("COM4", RunEndReason::WorkerCrashed, -1, "ライト", t, "/r.csv",
                                                   "Is a directory"),
                                &lost),
              "");
    EXPECT_TRUE(lost["record_file"].is_null());
    EXPECT_EQ(lost["record_error"], "Is a directory");

    Json summary;
    // One row for each outcome. "not_found" has a count of its own and does not add to ng. The
    // padded model is trimmed, empty texts become null, and 28.04 seconds comes out as 28.0.
    const std::string line = JsonSummaryLine({{"COM3", "M515V7   ", "ZK4V1.00A", "DEMO-1.00", "OK", "", 28.04, true},
                                              {"COM4", "", "", "", "not_found", "", 3.0, false},
                                              {"COM5", "M515V7", "ZK4V1.00A", "", "NG", "ベリファイ", 26.0, true}},
                                             1, t);
    EXPECT_EQ(jsonschema::Check(line, &summary), "");
    EXPECT_TRUE(summary["port"].is_null());
    EXPECT_EQ(summary["ok"], 1);
    EXPECT_EQ(summary["ng"], 1);
    EXPECT_EQ(summary["not_found"], 1);
    EXPECT_EQ(summary["ports"][0]["model"], "M515V7");
    EXPECT_DOUBLE_EQ(summary["ports"][0]["seconds"].get<double>(), 28.0);
    EXPECT_TRUE(summary["ports"][1]["model"].is_null());
    EXPECT_EQ(summary["ports"][0]["erased"], true);
    EXPECT_EQ(summary["ports"][1]["erased"], false);
}
