// The main window's gauge after a failed step: cleared at once, not left
// standing at 100% through the restore that follows. A same-firmware run ends
// with a line that says nothing was written.
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(UpdateEnd, AFailedVerifyClearsTheGaugeBeforeTheRestore) {
    UpdateRig rig;
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    dev.boot->config.wrongCrc = true;
    rig.progress.gauge.clear();
    rig.Update();
    ASSERT_EQ(rig.result.label1, "NG");
    const auto& g = rig.progress.gauge;
    const auto full = std::find(g.begin(), g.end(), 100);
    ASSERT_NE(full, g.end()) << "the write reached its end";
    ASSERT_NE(std::next(full), g.end());
    EXPECT_EQ(*std::next(full), 0) << "the verify's NG clears the gauge next";
    EXPECT_EQ(g.back(), 0);
}

TEST(UpdateEnd, ASameFirmwareRunSaysNothingWasWritten) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    rig.Update(); // writes the image
    ASSERT_EQ(rig.result.label1, "OK");
    ASSERT_TRUE(rig.Startup().found);
    rig.update.Options.skipSame = true;
    rig.pane.lines.clear();
    rig.Update();
    ASSERT_TRUE(rig.update.Outcome.same);
    const auto& lines = rig.pane.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ファームウェアは既に同じでした。書き込みは行っていません。"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "アップデートが正常に終了しました。"), lines.end());
}
