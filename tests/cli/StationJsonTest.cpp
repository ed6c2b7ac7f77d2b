// A station's --json objects in virtual time (no Qt, so under Wine and the
// sanitizers too): a whole unit's update as the station writes it, its own
// waiting, arrived and left, and the shift's totals, every object held to
// the schema with its unit's number after its port.
#include "FirmwareUpdate.h"
#include "JsonEventHooks.h"
#include "JsonEventSchema.h"
#include "JsonEvents.h"
#include "StationJson.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
using jsonschema::Json;
using namespace std::chrono;

const system_clock::time_point kAt{milliseconds(1'765'000'000'000LL)};

Json Checked(const std::string& line) {
    Json o;
    EXPECT_EQ(jsonschema::CheckStation(line.substr(0, line.size() - 1), &o), "");
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line per object";
    return o;
}

} // namespace

TEST(StationJson, AUnitsUpdateCarriesItsUnitAfterItsPort) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    TJsonRunInfo info;
    info.tool = "zk4update-cli";
    info.version = "1.0.0";
    info.port = "/dev/ttyUSB0";
    info.cpu = "RX231";
    info.romSize = "256K";
    std::vector<Json> objects;
    TJsonRunEvents events(info, [&](const std::string& line) { objects.push_back(Checked(WithUnitNumber(line, 7))); });
    events.ticks = [&] { return rig.clock.GetTickCount(); };
    JsonEventHooks hooks(events, "command");
    UpdateTelling(rig, events, hooks);
    events.RunEnded(rig.update.Outcome.ok ? 0 : 1, "", &rig.update);
    ASSERT_GE(objects.size(), 6u);
    for (const Json& o : objects) EXPECT_EQ(o["unit"], 7);
    EXPECT_EQ(objects.back()["event"], "result");
    EXPECT_EQ(objects.back()["ok"], true);
    // A unit number already there is replaced, not doubled; no object stays as it was.
    EXPECT_EQ(WithUnitNumber("{\"event\":\"x\",\"port\":\"P\",\"unit\":1}\n", 2),
              "{\"event\":\"x\",\"port\":\"P\",\"unit\":2}\n");
    EXPECT_EQ(WithUnitNumber("not json", 2), "not json");
}

TEST(StationJson, StationObjectsAndTheShiftsTotals) {
    const Json waiting = Checked(StationJsonLine("waiting", "COM3", 1, {{"state", "no_port"}}, kAt));
    EXPECT_EQ(waiting["state"], "no_port");
    Checked(StationJsonLine("arrived", "COM3", 1,
                            {{"bit_rate", 19200}, {"rom_version", "ZK4V1.00A"}, {"unit_id", "00011F262D343B42"}}, kAt));
    Checked(StationJsonLine("arrived", "COM3", 2, {{"bit_rate", 19200}, {"rom_version", nullptr}, {"unit_id", nullptr}},
                            kAt));
    Checked(StationJsonLine("left", "COM3", 1, {{"how", "swapped"}}, kAt));

    TStationTotals a{"COM3", 2, 1, 0, 1, 60.0, 31.5, 2};
    TStationTotals b{"COM4", 1, 0, 1, 0, 40.0, 22.0, 1};
    TStationTotals idle{"COM5"};
    const Json shift = Checked(JsonShiftLine({a, b, idle}, 1, kAt));
    EXPECT_TRUE(shift["port"].is_null());
    EXPECT_EQ(shift["units"], 6);
    EXPECT_EQ(shift["ok"], 3);
    EXPECT_EQ(shift["ng"], 1);
    EXPECT_EQ(shift["same"], 1);
    EXPECT_EQ(shift["stopped"], 1);
    EXPECT_EQ(shift["slowest_port"], "COM3");
    EXPECT_EQ(shift["slowest_unit"], 2);
    EXPECT_DOUBLE_EQ(shift["slowest_seconds"].get<double>(), 31.5);
    ASSERT_EQ(shift["stations"].size(), 3u);
    EXPECT_TRUE(shift["stations"][2]["mean_seconds"].is_null());
    EXPECT_TRUE(shift["stations"][2]["slowest_unit"].is_null());
}
