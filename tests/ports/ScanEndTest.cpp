// How a discovery scan ends, and what the start-up connection then advises:
// a port that does not open is told once and not tried at its other bit
// rates, a port that another update owns says so (not the cable), a
// cancelled scan says it was cancelled, and the progress window hears which
// attempt of how many the scan is on.
#include "PortOwnershipTable.h"
#include "Scan.h"
#include "Startup.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

// A progress window that counts the attempts and may cancel the scan after
// `cancelAfter` of them (never when 0).
class CountingScan : public RecordingScan, public IScanAttempts, public IScanAbort {
  public:
    void SetAttempt(int number, int count) override {
        numbers.push_back(std::to_string(number) + "/" + std::to_string(count));
    }
    bool ScanAbortRequested() const override { return cancelAfter && attempts.size() >= cancelAfter; }
    Lines numbers;
    size_t cancelAfter = 0;
};
} // namespace

TEST(ScanEnd, APortThatDoesNotOpenIsToldOnceAndNotTriedAtItsOtherRates) {
    UpdateRig rig;
    rig.AddEmptyPort("COM1");
    rig.hub.Find("COM1")->Vanish();
    rig.AddEmptyPort("COM2");
    rig.CreateController();
    CountingScan scan;
    TScanEnd end = TScanEnd::Found;
    const uint64_t start = rig.clock.NowUs();
    EXPECT_FALSE(ScanReaderWriter(*rig.win, &scan, "COM1(x)", true, true, &end));
    EXPECT_EQ(end, TScanEnd::PortNotOpened);
    EXPECT_EQ(scan.attempts, Lines{"Check PORT:1 19.2kbps"});
    EXPECT_EQ(scan.numbers, Lines{"1/4"});
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_LT(rig.clock.NowUs() - start, uint64_t(ScanSettleMs) * 1000) << "no settle wait for a port that is not open";

    // Auto Check passes over the port and goes on to the next one, whose
    // attempts keep their places in the count.
    rig.boxes.shown.clear();
    CountingScan list;
    EXPECT_FALSE(ScanPortList(*rig.win, &list, {"COM1(x)", "COM2(y)"}, &end));
    EXPECT_EQ(end, TScanEnd::NothingAnswered) << "COM2 opened";
    EXPECT_EQ(list.numbers, (Lines{"1/8", "5/8", "6/8", "7/8", "8/8"}));
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
}

TEST(ScanEnd, TheStartUpAdviceFollowsHowTheScanEnded) {
    struct Case {
        const char* what;
        std::function<void(UpdateRig&)> build;
        size_t cancelAfter;
        TScanEnd end;
        Lines lines;
        std::string errorText; // what the update button shows then
    };
    const Case cases[] = {
        {"nothing answers",
         [](UpdateRig& r) { r.AddEmptyPort("COM1"); },
         0,
         TScanEnd::NothingAnswered,
         {NotFoundText, CheckCablesText},
         NotFoundText},
        {"cancelled",
         [](UpdateRig& r) { r.AddEmptyPort("COM1"); },
         2,
         TScanEnd::Cancelled,
         {"R/Wモジュールの検索を中止しました。"},
         "R/Wモジュールの検索を中止しました。"},
        {"the port does not open",
         [](UpdateRig& r) {
             r.AddEmptyPort("COM1");
             r.hub.Find("COM1")->Vanish();
         },
         0,
         TScanEnd::PortNotOpened,
         {NotFoundText,
          "COM1 を開けませんでした。ポートの選択と、他のソフトがそのポートを使っていないかを確認してください。"},
         std::string(NotFoundText) +
             "\nCOM1 を開けませんでした。ポートの選択と、他のソフトがそのポートを使っていないかを確認してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateRig rig;
        c.build(rig);
        rig.CreateController();
        CountingScan scan;
        scan.cancelAfter = c.cancelAfter;
        rig.pane.lines.clear();
        TStartupPeople people{&rig.dialog, &scan, &rig.commands};
        const TStartupOutcome out = ConnectAtStartup(*rig.win, rig.ports, people, 1);
        EXPECT_EQ(out.scanEnd, c.end);
        EXPECT_FALSE(out.onlyIfBoardAnswered);
        CheckStartupResult(*rig.win, out, &rig.commands);
        EXPECT_EQ(rig.pane.lines, c.lines);
        EXPECT_EQ(rig.cont->ConnectErrorText, c.errorText);
        EXPECT_EQ(rig.commands.calls, std::vector<bool>{false});
    }
}

TEST(ScanEnd, APortAnotherUpdateOwnsSaysToWaitForThatUpdate) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    PortOwnershipTable owners;
    PortOwnershipTable::Run other{owners, "zk4update-cli, PID 4242"}, mine{owners, "zk4update"};
    std::string holder;
    ASSERT_TRUE(other.Take("COM1", holder));
    rig.cont->Ownership = &mine;
    CountingScan scan;
    rig.pane.lines.clear();
    const TStartupOutcome out =
        ConnectAtStartup(*rig.win, rig.ports, TStartupPeople{&rig.dialog, &scan, &rig.commands}, 1);
    EXPECT_EQ(out.scanEnd, TScanEnd::PortInUse);
    EXPECT_EQ(scan.attempts.size(), 1u);
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
    CheckStartupResult(*rig.win, out, &rig.commands);
    EXPECT_EQ(rig.pane.lines, (Lines{"COM1 は別のアップデートで使用中です。",
                                     "そのアップデートが終わってから、もう一度接続してください。"}));
    rig.cont->Ownership = nullptr;
}
