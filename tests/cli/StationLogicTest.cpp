// A station's own decisions, without a device: whether the unit has left
// (by its port, by silence over rounds and time, by other factory data), and
// the live lines for stations that fit the terminal and for too many.
#include "StationBoard.h"
#include "StationFiles.h"
#include "StationEvents.h"
#include "StationPresence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace {
using V = TStationPresence::Verdict;
using P = TStationPresence::Probe;

// The values stand in the order port exists, reader/writer answers, interface board answers,
// factory data; an empty id means the data was not read.
P Rw(const std::string& id) { return {true, true, false, id}; }
const P kSilent{true, false, false, ""};
const P kIfbOnly{true, false, true, ""};
const P kNoPort{false, false, false, ""};

// Each row feeds its own TStationPresence a list of timed probes and compares the final verdict.
// Times are passed in as plain numbers, so no clock is needed.
TEST(StationPresence, TellsEachWayOfLeaving) {
    struct Row {
        const char* what;
        std::string unitId;
        std::vector<std::pair<P, uint32_t>> rounds; // probe, at ms
        V last;
    };
    // Times are multiples of the station's real probe interval. The "silent" row therefore also
    // demands that three rounds, at 0, step and 2 * step, span the silence time; shortening the
    // interval alone can break it.
    const uint32_t step = StationTiming::ProbeIntervalMs;
    // Silence needs both conditions: three silent probes at 0, 10 and 20 ms are still Present. An
    // answer in between restarts the count, so two silent rounds before it and two after do not
    // add up to four.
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
        // The id given here is what later probes are compared with. If either side is empty there
        // is nothing to compare, and an answering unit counts as the same one.
        presence.Arrived(r.unitId);
        V v = V::Present;
        // Earlier verdicts are overwritten, so a row says nothing about what was returned before
        // its last probe.
        for (const auto& [probe, at] : r.rounds) v = presence.Look(probe, at);
        EXPECT_EQ(v, r.last) << r.what;
    }
}

TEST(StationBoard, LinePerStationOrGroupsWithNgByName) {
    std::vector<TStationView> s(5);
    // COM4 and COM5 get a port name and nothing else, so they show how a station in its default
    // state is counted.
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

    // Five stations and the totals line need six lines, which fit in 24.
    const auto all = StationBoardLines(s, 24);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0], "COM1  unit 4: ライト中... 40%");
    EXPECT_EQ(all[1], "COM2  unit 2 NG (ベリファイ): waiting for it to leave");
    EXPECT_EQ(all[2], "COM3  waiting for the port");
    // The units are the finished results summed over the stations, (3 + 1) OK + 1 NG = 5, not the
    // unit numbers 4 and 2 now on the fixtures.
    EXPECT_EQ(all[5], "shift: 5 units, OK 4, NG 1, same 0, stopped 0");

    // Five stations and the totals do not fit five lines: a line per state,
    // the NG station by name.
    const auto few = StationBoardLines(s, 5);
    // The three state lines add up to the five stations: COM1 updating, COM3 to COM5 waiting, COM2
    // waiting for its unit to leave. COM2 appears again by name because its last result was NG.
    EXPECT_EQ(few, (std::vector<std::string>{"updating: 1 of 5 stations", "waiting: 3 of 5 stations",
                                             "waiting for the unit to leave: 1 of 5 stations", "NG: COM2",
                                             "shift: 5 units, OK 4, NG 1, same 0, stopped 0"}));
}
} // namespace

// --- the loop in virtual time against a fixture of scripted units -----------

#include "StationLoop.h"
#include "VirtualClock.h"

namespace {
struct FakeUnit {
    std::string id;       // its factory data ("": cannot be read)
    uint32_t on = 0, off = 0; // ms: on the fixture from `on` until `off`
    int32_t rate = 19200;
    std::string result = "OK";
    bool ifbOnlyAfter = false; // NG after its erase: only its interface board answers
    bool ifbOnly = false;      // its firmware does not run at all
};

// One object is both the port the loop works on and the listener it reports to, so updates and
// events land in a single log in their true order. Time moves here by sleeping on the shared
// virtual clock.
class Fixture : public IStationPort, public IStationEvents {
  public:
    Fixture(VirtualClock& clock, std::vector<FakeUnit> units) : clock_(clock), units_(std::move(units)) {}
    bool portGoneWhenEmpty = false;
    int fatalAtUpdate = 0;
    std::vector<std::string> log; // what the loop did and told, in order

    uint32_t Now() { return clock_.GetTickCount(); }
    // The interval is half open: with A off at 25000 and B on at 25000, B stands there at 25000.
    // The pointer returned also serves as the unit's identity, which works even when ids are empty
    // or equal.
    const FakeUnit* Standing() {
        for (const auto& u : units_)
            if (Now() >= u.on && Now() < u.off) return &u;
        return nullptr;
    }
    // The fixture is looked at before the sleep, so a unit put on during a round is first seen in
    // the next one.
    Round Probe(int32_t rate, bool readId) override {
        Round r;
        const FakeUnit* u = Standing();
        r.portExists = u || !portGoneWhenEmpty;
        // This return does not advance the clock; while the port is missing, time passes only
        // through the loop's own waits.
        if (!r.portExists) return r;
        const bool written = u && updated_.count(u);
        const bool ifbOnly = u && (u->ifbOnly || (written && u->ifbOnlyAfter));
        // A unit answers at its own rate alone; at another rate it looks the same as an empty
        // fixture.
        r.readerWriter = u && u->rate == rate && !ifbOnly;
        r.ifBoard = ifbOnly && u->rate == rate;
        // Without readId the id stays empty even though the unit answers, so the probe then
        // carries no evidence of a swap.
        if (r.readerWriter && readId) r.unitId = u->id;
        clock_.Sleep(r.readerWriter || r.ifBoard ? 100 : 2000); // two 1000 ms waits for nothing
        return r;
    }
    void Gone() override { ++gone; }
    // The unit standing at the start receives the result, even if its time on the fixture ends
    // during the 20 seconds.
    UnitEnd Update(int unit, int32_t) override {
        const FakeUnit* u = Standing();
        log.push_back("update " + std::to_string(unit) + " " + (u ? u->id : "?"));
        UnitEnd end;
        // A fatal end takes no time, leaves the result empty and does not mark the unit as
        // written.
        if (fatalAtUpdate == unit) {
            end.fatalStatus = 66;
            return end;
        }
        clock_.Sleep(20000);
        end.result = u ? u->result : "NG";
        // From now on a unit with ifbOnlyAfter answers by its interface board only.
        if (u) updated_.insert(u);
        return end;
    }
    void Waiting(int unit, const std::string& state) override {
        log.push_back("waiting " + std::to_string(unit) + " " + state);
    }
    void Arrived(int unit, int32_t, const std::string&, const std::string& id) override {
        log.push_back("arrived " + std::to_string(unit) + " " + id);
    }
    void UnitEnded(int unit, const UnitEnd& end) override {
        log.push_back("ended " + std::to_string(unit) + " " + end.result);
    }
    // Left out of the log, so the expected logs do not depend on how often presence is reported.
    void Present(int) override {}
    void Left(int unit, const std::string& how) override { log.push_back("left " + std::to_string(unit) + " " + how); }
    int gone = 0;

  private:
    VirtualClock& clock_;
    std::vector<FakeUnit> units_;
    // Points into units_, which must not be changed after construction or the pointers would
    // dangle.
    std::set<const FakeUnit*> updated_;
};

// Runs the loop until `stopAtMs` of virtual time.
std::vector<std::string> Shift(Fixture& f, VirtualClock& clock, uint32_t stopAtMs, int* status = nullptr) {
    // The fixture is passed twice, as port and as listener. The stop condition reads virtual time,
    // so a long shift runs without real waiting.
    TStationLoop loop(clock, f, f, [&] { return clock.GetTickCount() >= stopAtMs; });
    const int s = loop.Run();
    if (status) *status = s;
    return f.log;
}

using Log = std::vector<std::string>;

// A is found near 0 and its update ends near 20100, well before it leaves at 30000. C outlasts the
// 200000 ms limit, so no "left 3" is expected.
TEST(StationLoop, UnitsInARowEachWrittenOnce) {
    VirtualClock clock;
    Fixture f(clock, {{"A", 0, 30000}, {"B", 40000, 80000}, {"C", 90000, 1000000}});
    EXPECT_EQ(Shift(f, clock, 200000),
              (Log{"arrived 1 A", "update 1 A", "ended 1 OK", "left 1 silent", "waiting 2 probing", "arrived 2 B",
                   "update 2 B", "ended 2 OK", "left 2 silent", "waiting 3 probing", "arrived 3 C", "update 3 C",
                   "ended 3 OK"}));
}

TEST(StationLoop, SwapFasterThanTheRoundsIsSeenByFactoryData) {
    VirtualClock clock;
    // B is put on the moment A is taken off.
    Fixture f(clock, {{"A", 0, 25000}, {"B", 25000, 1000000}});
    // A's update ends near 20100, leaving time to see A again before B replaces it at 25000. No
    // silent round occurs, so the log goes from "left 1 swapped" straight to "arrived 2 B" with no
    // waiting line.
    EXPECT_EQ(Shift(f, clock, 100000),
              (Log{"arrived 1 A", "update 1 A", "ended 1 OK", "left 1 swapped", "arrived 2 B", "update 2 B",
                   "ended 2 OK"}));
}

TEST(StationLoop, UnitsWithoutFactoryDataSwappedAtOnceAreNotWrittenAgain) {
    VirtualClock clock;
    Fixture f(clock, {{"", 0, 25000}, {"", 25000, 1000000}});
    // Both units answer with empty factory data, so the exchange at 25000 cannot be noticed and
    // the second unit is not updated. The rule prefers missing a unit to writing one twice.
    EXPECT_EQ(Shift(f, clock, 100000), (Log{"arrived 1 ", "update 1 ", "ended 1 OK"}));
}

TEST(StationLoop, NgUnitWithOnlyItsInterfaceBoardStaysUntilItGoes) {
    VirtualClock clock;
    FakeUnit ng{"A", 0, 60000};
    ng.result = "NG";
    ng.ifbOnlyAfter = true;
    Fixture f(clock, {ng, {"B", 70000, 1000000}});
    const Log log = Shift(f, clock, 150000);
    // After the update the interface board still answers until 60000, which keeps the unit
    // present; "left 1 silent" can come only once that stops too.
    EXPECT_EQ(log, (Log{"arrived 1 A", "update 1 A", "ended 1 NG", "left 1 silent", "waiting 2 probing",
                        "arrived 2 B", "update 2 B", "ended 2 OK"}));
}

TEST(StationLoop, UnitWithoutRunningFirmwareArrivesByItsInterfaceBoardOnce) {
    VirtualClock clock;
    FakeUnit broken{"", 0, 1000000};
    broken.ifbOnly = true;
    broken.result = "NG";
    Fixture f(clock, {broken});
    // The arrival carries an empty id because the reader/writer never answers. The unit stays
    // beyond the end of the run, so a second arrival would mean it was taken for a new one.
    EXPECT_EQ(Shift(f, clock, 200000), (Log{"arrived 1 ", "update 1 ", "ended 1 NG"}));
}

TEST(StationLoop, PortThatComesAndGoesWithItsUnit) {
    VirtualClock clock;
    // A comes in a round at the last rate (every other round).
    Fixture f(clock, {{"A", 4000, 30000}, {"B", 40000, 1000000}});
    // With the port tied to the unit, the waiting state becomes "no_port" and the leaving reason
    // "gone", where an empty fixture with its port gives "probing" and "silent".
    f.portGoneWhenEmpty = true;
    EXPECT_EQ(Shift(f, clock, 100000),
              (Log{"waiting 1 no_port", "arrived 1 A", "update 1 A", "ended 1 OK", "left 1 gone", "waiting 2 no_port",
                   "arrived 2 B", "update 2 B", "ended 2 OK"}));
    // The port is absent twice, before A and between A and B. The count is a lower bound, so
    // further calls are allowed.
    EXPECT_GE(f.gone, 2);
}

TEST(StationLoop, UnitAtAnotherRateFoundWithinEightRoundsThenFirst) {
    VirtualClock clock;
    // The fourth value is the rate. Both units answer at 9600 and not at the default 19200, so the
    // first one has to be searched for.
    FakeUnit a{"A", 0, 60000, 9600}, b{"B", 70000, 1000000, 9600};
    Fixture f(clock, {a, b});
    Shift(f, clock, 100000);
    EXPECT_EQ(f.log[0], "waiting 1 probing");
    EXPECT_EQ(f.log[1], "arrived 1 A");
    // B at the rate A was found at: the first round after A left finds it.
    const auto left = std::find(f.log.begin(), f.log.end(), "left 1 silent");
    ASSERT_NE(left, f.log.end());
    EXPECT_EQ(*(left + 1), "waiting 2 probing");
    EXPECT_EQ(*(left + 2), "arrived 2 B");
}

TEST(StationLoop, StopsWhileWaitingAtOnceAndAfterAStoppedUpdate) {
    {
        VirtualClock clock;
        Fixture f(clock, {});
        Shift(f, clock, 10000);
        // Stopped within the round under way.
        EXPECT_LT(clock.GetTickCount(), 10000u + 2100u);
    }
    {
        VirtualClock clock;
        FakeUnit a{"A", 0, 1000000};
        a.result = "stopped";
        Fixture f(clock, {a});
        EXPECT_EQ(Shift(f, clock, 1000000), (Log{"arrived 1 A", "update 1 A", "ended 1 stopped"}));
    }
    {
        VirtualClock clock;
        Fixture f(clock, {{"A", 0, 1000000}});
        f.fatalAtUpdate = 1;
        int status = 0;
        // The end is reported even for a fatal update, with an empty result after "ended 1 ", and
        // the status 66 becomes the return value of Run.
        EXPECT_EQ(Shift(f, clock, 1000000, &status), (Log{"arrived 1 A", "update 1 A", "ended 1 "}));
        EXPECT_EQ(status, 66);
    }
}
} // namespace

TEST(StationFiles, EachUnitsBackupANameOfItsOwnNeverATakenOne) {
    // The random suffix keeps test runs at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zk4-station-files-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::tm at{};
    // tm_year counts from 1900 and tm_mon from 0, so these fields mean 4 January 2027, written
    // 20270104 in the names.
    at.tm_year = 2027 - 1900;
    at.tm_mon = 0;
    at.tm_mday = 4;
    at.tm_hour = 18;
    at.tm_min = 36;
    at.tm_sec = 1;
    const std::string d = dir.string();
    const std::string first = StationBackupName(d, "/dev/ttyUSB0", 3, at);
    // Slashes in the port become underscores, and the leading one doubles as the separator:
    // "/dev/ttyUSB0" gives "_dev_ttyUSB0", while "COM3" gets an underscore put before it.
    EXPECT_EQ(first, d + "/20270104-183601_dev_ttyUSB0_unit3.mot");
    EXPECT_EQ(StationBackupName(d, "COM3", 1, at), d + "/20270104-183601_COM3_unit1.mot");
    // Taken (a file, then a dangling link): the next free name.
    std::ofstream(first).put('x');
    // Asking for a name does not reserve it; the suffix "-2" appears because the line above has
    // created the file.
    EXPECT_EQ(StationBackupName(d, "/dev/ttyUSB0", 3, at), d + "/20270104-183601_dev_ttyUSB0_unit3-2.mot");
#ifndef _WIN32
    // A check that follows links would call this name free, since the target does not exist, and a
    // backup written there would land at the link's target. The link itself has to count as taken.
    std::filesystem::create_symlink(d + "/nowhere", d + "/20270104-183601_dev_ttyUSB0_unit3-2.mot");
    EXPECT_EQ(StationBackupName(d, "/dev/ttyUSB0", 3, at), d + "/20270104-183601_dev_ttyUSB0_unit3-3.mot");
#endif
    std::filesystem::remove_all(dir);
}
