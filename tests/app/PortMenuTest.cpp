// The port commands of the settings menu against simulated ports in virtual time.
#include "PortMenu.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

// Every test calls Create first. It sets up exactly two simulated ports, COM1 and COM2, so COM9
// can serve as the port that fails to open. `debug` decides whether the port commands' debug lines
// reach the pane.
struct PortMenu : ::testing::Test {
    UpdateRig rig;
    void Create(bool debug) {
        rig.AddDevice("COM1");
        rig.AddDevice("COM2");
        rig.CreateController([debug](TMainState& s) { s.Loose.fDispDebugInfo = debug ? 1 : 0; });
        // Emptied last, so that whatever the set-up logged is gone and the tests can compare the
        // complete list of lines.
        rig.pane.lines.clear();
    }
};
} // namespace

TEST_F(PortMenu, ChoosingAnotherPortOpensItAndTakesItsNumber) {
    Create(true);
    EXPECT_TRUE(ComPortChosen(*rig.win, "COM2"));
    EXPECT_EQ(rig.pane.lines, Lines{"Open COM2 : OK"});
    EXPECT_TRUE(rig.cont->CommX1.Connected());
    EXPECT_EQ(rig.state.Settings.Port, 2);
    EXPECT_EQ(rig.cont->Settings.Port, 2) << "the whole record travels into the controller";
}

TEST_F(PortMenu, ChoosingTheCurrentPortDoesNothing) {
    Create(true);
    // Debug lines are on here, so an empty pane means that no opening was even tried, not that its
    // line was held back.
    EXPECT_FALSE(ComPortChosen(*rig.win, "COM1"));
    EXPECT_TRUE(rig.pane.lines.empty());
    EXPECT_FALSE(rig.cont->CommX1.Connected());
}

TEST_F(PortMenu, APortThatCannotBeOpenedIsReportedAndKeepsTheSettings) {
    Create(true);
    EXPECT_FALSE(ComPortChosen(*rig.win, "COM9"));
    EXPECT_EQ(rig.boxes.shown.size(), 1u) << "the opening's own message";
    EXPECT_EQ(rig.pane.lines, Lines{"Open COM9 : NG"});
    EXPECT_EQ(rig.state.Settings.Port, 1);

    // A name without a number is not opened at all.
    rig.pane.lines.clear();
    EXPECT_FALSE(ComPortChosen(*rig.win, "COMX"));
    EXPECT_EQ(rig.pane.lines.size(), 1u);
    EXPECT_EQ(rig.state.Settings.Port, 1);
}

TEST_F(PortMenu, ItsLinesAreDebugLines) {
    Create(false);
    ComPortChosen(*rig.win, "COM2");
    // One port that opens and one that fails: neither result may leave a line when debug is off.
    ComPortChosen(*rig.win, "COM9");
    EXPECT_TRUE(rig.pane.lines.empty());
}

TEST_F(PortMenu, OpenAlwaysUses19200AndCloseClosesTheLine) {
    Create(false);
    rig.state.Settings.BaudRate = 115200;
    // Settings and controller both start at 115200, so the 19200 read back below can only come
    // from Open1Click.
    rig.cont->ApplyBitRate(115200);
    // Open1Click takes no port name; it builds it from this number, 2 giving "COM2".
    rig.state.Settings.Port = 2;
    Open1Click(*rig.win);
    EXPECT_TRUE(rig.cont->CommX1.Connected());
    EXPECT_EQ(rig.cont->CommX1.BaudRate(), TBaudRate::br19200);
    EXPECT_EQ(rig.cont->CommX1.Port, "COM2");
    Clsoe1Click(*rig.win);
    EXPECT_FALSE(rig.cont->CommX1.Connected());
    // Debug is off in this test, yet both lines appear, unlike those of ComPortChosen.
    EXPECT_EQ(rig.pane.lines, (Lines{"Open COM2 : OK", "Clse COM Port"})) << "both forced";

    rig.state.Settings.Port = 9;
    Open1Click(*rig.win);
    EXPECT_EQ(rig.pane.lines.back(), "Open COM9 : NG");
}
