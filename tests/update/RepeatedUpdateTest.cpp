// Several updates in one session, one after the other, against the simulated
// reader/writer in virtual time: every later run must behave like the first
// (same log, its own power-cycle notice, the reader/writer back at its rate),
// although the run before ended with the port closed.
#include "EmbeddedFirmware.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Lines = std::vector<std::string>;

constexpr int Runs = 3;

bool FlashEqualsImage(const RigDevice& d) {
    // The top 16 KB is never written by an update.
    return std::equal(d.flash.bytes.begin(), d.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData());
}

// One run from the update button to the result; the log lines it added.
Lines RunOnce(UpdateRig& rig) {
    rig.pane.lines.clear();
    rig.Update();
    return rig.pane.lines;
}

void ExpectOkRun(const UpdateRig& rig, const Lines& log, int run, size_t noticesSoFar) {
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "アップデートが正常に終了しました。") << "run " << run;
    EXPECT_EQ(rig.result.label1, "OK") << "run " << run;
    EXPECT_EQ(rig.sounds.played.size(), size_t(run));
    EXPECT_EQ(rig.sounds.played.back(), TSound::Ring);
    EXPECT_EQ(rig.notice.shown.size(), noticesSoFar) << "run " << run;
    EXPECT_EQ(rig.update.FailCode, 0);
    EXPECT_TRUE(rig.boxes.shown.empty()) << rig.boxes.shown.front();
    EXPECT_FALSE(rig.cont->CommX1.Connected()) << "every run leaves the port closed";
}
} // namespace

TEST(RepeatedUpdate, NormalModeRunsAlikeAtTheReaderWritersRate) {
    for (uint32_t bps : {19200u, 38400u}) {
        SCOPED_TRACE(bps);
        UpdateRig rig;
        SimReaderWriterConfig cfg;
        cfg.opMode.flags = uint8_t(UpdateRig::RwFlagsForRate(bps));
        RigDevice& dev = rig.AddDevice("COM1", cfg);
        rig.CreateController();
        ASSERT_TRUE(rig.Startup().found);
        ASSERT_TRUE(rig.cont->ConnectionFound);

        Lines first;
        for (int run = 1; run <= Runs; ++run) {
            SCOPED_TRACE(run);
            // Each run has something to write: an older firmware again.
            dev.flash.FillOldFirmware("ZK4V1.00A");
            const Lines log = RunOnce(rig);
            ExpectOkRun(rig, log, run, size_t(run));
            if (run == 1) {
                first = log;
                EXPECT_NE(std::find(log.begin(), log.end(), "ボーレート復元 : OK"), log.end());
            } else {
                EXPECT_EQ(log, first) << "a later run logs exactly what the first did";
            }
            EXPECT_TRUE(FlashEqualsImage(dev));
            EXPECT_EQ(dev.rw->Baud(), bps) << "the reader/writer is back at its own rate";
            EXPECT_EQ(rig.state.Settings.BaudRate, int32_t(bps));
        }
        EXPECT_TRUE(rig.commands.calls.empty()) << "the update commands stay enabled";
    }
}

// In re-write mode the person power-cycles a reader/writer whose update
// failed again before each run, so each run meets the boot program as the
// first did.
TEST(RepeatedUpdate, RewriteModeRunsAlikeWithAndWithoutTheInterfaceBoard) {
    for (bool ifBoard : {true, false}) {
        SCOPED_TRACE(ifBoard ? "interface board" : "no interface board");
        UpdateRig rig;
        RigDevice& dev = rig.StartInRewriteMode(ifBoard).device;
        ASSERT_EQ(rig.state.IfbFound, ifBoard ? 1 : 0);

        Lines first;
        for (int run = 1; run <= Runs; ++run) {
            SCOPED_TRACE(run);
            std::fill(dev.flash.bytes.begin(), dev.flash.bytes.begin() + 0x3C000, uint8_t(0xFF));
            dev.rw->PowerCycle();
            ASSERT_TRUE(dev.rw->InBootProgram());
            const Lines log = RunOnce(rig);
            ExpectOkRun(rig, log, run, ifBoard ? size_t(run) : 0u);
            if (run == 1)
                first = log;
            else
                EXPECT_EQ(log, first) << "a later run logs exactly what the first did";
            EXPECT_TRUE(FlashEqualsImage(dev));
            EXPECT_FALSE(dev.rw->InBootProgram());
        }
    }
}
