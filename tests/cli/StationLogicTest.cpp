// A station's own decisions, without a device: whether the unit has left
// (by its port, by silence over rounds and time, by other factory data), and
// the live lines for stations that fit the terminal and for too many.
#include "StationBoard.h"
#include "StationEvents.h"
#include "StationPresence.h"

#include <gtest/gtest.h>

namespace {
using V = TStationPresence::Verdict;
using P = TStationPresence::Probe;

P Rw(const std::string& id) { return {true, true, false, id}; }
const P kSilent{true, false, false, ""};
const P kIfbOnly{true, false, true, ""};
const P kNoPort{false, false, false, ""};

TEST(StationPresence, TellsEachWayOfLeaving) {
    struct Row {
        const char* what;
        std::string unitId;
        std::vector<std::pair<P, uint32_t>> rounds; // probe, at ms
        V last;
    };
    const uint32_t step = StationTiming::ProbeIntervalMs;
    const std::vector<Row> rows = {
        {"answers with its own factory data", "A", {{Rw("A"), 0}, {Rw("A"), step}}, V::Present},
        {"its port is gone", "A", {{Rw("A"), 0}, {kNoPort, step}}, V::Gone},
        {"NG after its erase: only the interface board answers", "A",
         {{kIfbOnly, 0}, {kIfbOnly, step}, {kIfbOnly, 2 * step}, {kIfbOnly, 3 * step}}, V::Present},
        {"silent for the rounds and the time", "A", {{kSilent, 0}, {kSilent, step}, {kSilent, 2 * step}}, V::Silent},
        {"silent for the rounds but not the time", "A", {{kSilent, 0}, {kSilent, 10}, {kSilent, 20}}, V::Present},
        {"a silent round between answers starts again", "A",
         {{kSilent, 0}, {kSilent, step}, {Rw("A"), 2 * step}, {kSilent, 3 * step}, {kSilent, 4 * step}}, V::Present},
        {"swapped faster than a round: other factory data", "A", {{Rw("A"), 0}, {Rw("B"), step}}, V::Swapped},
        {"factory data not read now: the same unit", "A", {{Rw(""), 0}}, V::Present},
        {"a unit without factory data stays the same unit", "", {{Rw("B"), 0}}, V::Present},
    };
    for (const Row& r : rows) {
        TStationPresence presence;
        presence.Arrived(r.unitId);
        V v = V::Present;
        for (const auto& [probe, at] : r.rounds) v = presence.Look(probe, at);
        EXPECT_EQ(v, r.last) << r.what;
    }
}

TEST(StationBoard, LinePerStationOrGroupsWithNgByName) {
    std::vector<TStationView> s(5);
    for (size_t i = 0; i < s.size(); ++i) s[i].port = "COM" + std::to_string(i + 1);
    s[0].state = TStationView::State::Updating;
    s[0].unit = 4;
    s[0].step = "ライト中...";
    s[0].gauge = 40;
    s[0].ok = 3;
    s[1].state = TStationView::State::Present;
    s[1].unit = 2;
    s[1].last = "NG (ベリファイ)";
    s[1].lastNg = true;
    s[1].ng = 1;
    s[1].ok = 1;
    s[2].state = TStationView::State::NoPort;

    const auto all = StationBoardLines(s, 24);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], "COM1  unit 4: ライト中... 40%");
    EXPECT_EQ(all[1], "COM2  unit 2 NG (ベリファイ): waiting for it to leave");
    EXPECT_EQ(all[2], "COM3  waiting for the port");
    EXPECT_EQ(all[5], "shift: 5 units, OK 4, NG 1, same 0, stopped 0");

    // Five stations and the totals do not fit five lines: a line per state,
    // the NG station by name.
    const auto few = StationBoardLines(s, 5);
    EXPECT_EQ(few, (std::vector<std::string>{"updating: 1 of 5 stations", "waiting: 3 of 5 stations",
                                             "waiting for the unit to leave: 1 of 5 stations", "NG: COM2",
                                             "shift: 5 units, OK 4, NG 1, same 0, stopped 0"}));
}
} // namespace
