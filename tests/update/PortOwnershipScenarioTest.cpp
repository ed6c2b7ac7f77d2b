// One port, one owner, in virtual time: a second run that meets the port in
// the gap of the first run's power cycle is refused, and a scan leaves a
// port that another update owns after one message.
#include "EmbeddedFirmware.h"
#include "PortOwnershipTable.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
const std::string kInUse = "COM1がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。\n\n"
                           "COM1 は別の更新で使用中です（first run）";
}

TEST(PortOwnershipScenario, ASecondRunInThePowerCycleGapIsRefused) {
    PortOwnershipTable owners;
    PortOwnershipTable::Run firstRun(owners, "first run"), secondRun(owners, "second run");
    UpdateRig rig;
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    rig.cont->Ownership = &firstRun;
    ASSERT_TRUE(rig.Startup().found);

    // A second program on the same machine, scanning COM1 while the person
    // power-cycles the reader/writer and the first run's port is closed.
    RecordingMessages secondBoxes;
    TFlashWrRXCont second(rig.clock, std::make_unique<SimComBackend>(rig.hub), nullptr, &secondBoxes, TProgSettings{});
    second.Ownership = &secondRun;
    bool portWasClosed = false, secondOpened = true;
    auto powerCycle = rig.notice.onShow;
    rig.notice.onShow = [&] {
        portWasClosed = !rig.cont->CommX1.Connected();
        secondOpened = second.OpenPort(1);
        powerCycle();
    };
    rig.Update();

    EXPECT_TRUE(portWasClosed);
    EXPECT_FALSE(secondOpened);
    EXPECT_EQ(secondBoxes.shown, std::vector<std::string>{kInUse});
    EXPECT_EQ(rig.result.label1, "OK") << "the first run ends as it would alone";
    EXPECT_TRUE(std::equal(dev.flash.bytes.begin(), dev.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData()));
    EXPECT_EQ(owners.OwnerOf("COM1"), "");
    EXPECT_TRUE(second.OpenPort(1)) << "free once the first run has ended";
}

TEST(PortOwnershipScenario, AScanSaysOnceThatAnotherUpdateOwnsThePort) {
    PortOwnershipTable owners;
    PortOwnershipTable::Run other(owners, "first run"), mine(owners, "me");
    std::string holder;
    ASSERT_TRUE(other.Take("COM1", holder));
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    rig.cont->Ownership = &mine;
    const TStartupOutcome out = rig.Startup();
    EXPECT_FALSE(out.found);
    EXPECT_EQ(rig.boxes.shown, std::vector<std::string>{kInUse});
    EXPECT_EQ(rig.scan.attempts, std::vector<std::string>{"Check PORT:1 19.2kbps"}) << "its other rates are not tried";
    EXPECT_LT(rig.clock.NowUs(), 1'000'000u) << "at once, without the settle waits";
    EXPECT_EQ(owners.OwnerOf("COM1"), "first run");
}
