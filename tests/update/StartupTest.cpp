// The start-up connection when no reader/writer answers: the interface board
// in front of it is looked for too, and when only the board answers the
// reader/writer's microcontroller is named as not running its firmware,
// with the way back (a power cycle, else re-write mode). In virtual time
// against the simulated reader/writer.
#include "EmbeddedFirmware.h"
#include "RwCommands.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Lines = std::vector<std::string>;

const Lines kBootProgram = {OnlyIfBoardText, BootProgramText, DesktopBootProgramAdvice[0], DesktopBootProgramAdvice[1]};
const Lines kNotFound = {"R/Wモジュールが見つかりませんでした。", "R/Wの接続を確認してください。"};

// The log of a start-up where only the interface board answered on `port`:
// the board's lines (at whichever rate it answered after the reader/writer's
// scan), then the message and its advice.
void ExpectOnlyTheBoard(const Lines& log, int port) {
    ASSERT_EQ(log.size(), 4 + kBootProgram.size()) << testing::PrintToString(log);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 3),
              (Lines{"ROM Version : IFB V1.02", "Find IFB ", "PORT   : " + std::to_string(port)}));
    EXPECT_EQ(log[3].rfind("Speed  : ", 0), 0u) << log[3];
    EXPECT_EQ(Lines(log.begin() + 4, log.end()), kBootProgram);
}

std::string Joined(const Lines& lines) {
    std::string all;
    for (const auto& l : lines) all += (all.empty() ? "" : "\n") + l;
    return all;
}

bool FlashEqualsImage(const RigDevice& d) {
    // The top 16 KB is never written by an update.
    return std::equal(d.flash.bytes.begin(), d.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData());
}

// A reader/writer whose last update failed after its erase: the
// microcontroller starts in its boot program, the interface board in front.
SimReaderWriterConfig LeftInBootProgram() {
    SimReaderWriterConfig cfg;
    cfg.bootAtPowerOn = true;
    cfg.ifBoardPresent = true;
    return cfg;
}
} // namespace

TEST(StartupBootProgram, OnlyTheInterfaceBoardAnsweringIsNamedWithReWriteModeAsTheWayBack) {
    UpdateRig rig;
    RigDevice& dev = rig.AddDevice("COM1", LeftInBootProgram());
    dev.rw->PowerCycle();
    rig.CreateController();
    const TStartupOutcome out = rig.Startup();
    EXPECT_FALSE(out.found);
    EXPECT_TRUE(out.onlyIfBoardAnswered);
    ExpectOnlyTheBoard(rig.pane.lines, 1);
    EXPECT_EQ(rig.scan.events, (Lines{"open しばらくお待ちください | ------- Check ZK4 R/W ----------", "close",
                                      "open しばらくお待ちください | ------- Check IFB ----------", "close"}));
    EXPECT_FALSE(rig.cont->ConnectionFound);
    EXPECT_EQ(rig.commands.calls, std::vector<bool>{false});
    EXPECT_TRUE(rig.boxes.shown.empty()) << "told in the log, as a reader/writer not found is";

    // The update button (the pop-up's 書込) shows the whole of it and sends nothing.
    const size_t before = dev.wire->log.size();
    rig.Update();
    EXPECT_EQ(rig.boxes.errors, Lines{Joined(kBootProgram)});
    EXPECT_EQ(dev.wire->log.size(), before);
    EXPECT_FALSE(dev.flash.HoldsFirmware());

    // The advice: the reader/writer power-cycled, the tool started again in
    // re-write mode, and the update ends OK.
    dev.rw->PowerCycle();
    rig.pane.lines.clear();
    rig.CreateController();
    rig.Startup([](const TOpenPortDialogSetup&, TOpenPortDialogResult& r) { r.rewriteMode = true; });
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_TRUE(FlashEqualsImage(dev));
}

// An update stopped right after program mode (the tool killed, say): the
// firmware is still in the flash, and the power cycle the advice starts with
// brings it back.
TEST(StartupBootProgram, AnUpdateStoppedInProgramModeIsNamedAndAPowerCycleBringsTheFirmwareBack) {
    UpdateRig rig;
    SimReaderWriterConfig cfg;
    cfg.ifBoardPresent = true;
    RigDevice& dev = rig.AddDevice("COM1", cfg);
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    EnterProgramMode(*rig.cont);
    rig.clock.Sleep(1000);
    ASSERT_TRUE(dev.rw->InBootProgram());
    rig.cont->ClosePort();

    rig.pane.lines.clear();
    rig.CreateController();
    const TStartupOutcome stopped = rig.Startup();
    EXPECT_TRUE(stopped.onlyIfBoardAnswered);
    ExpectOnlyTheBoard(rig.pane.lines, 1);

    dev.rw->PowerCycle();
    rig.pane.lines.clear();
    rig.CreateController();
    const TStartupOutcome again = rig.Startup();
    EXPECT_TRUE(again.found);
    EXPECT_FALSE(again.onlyIfBoardAnswered);
    EXPECT_TRUE(rig.cont->ConnectionFound);
}

// Where the board does not answer either, the start-up says what it said
// before: nothing was found, check the cable. A port that does not open is
// told once, its other bit rates are not tried, and the advice names the port.
TEST(StartupBootProgram, WithoutAnAnsweringBoardNothingFoundIsSaidAsBefore) {
    struct Case {
        const char* what;
        std::function<void(UpdateRig&)> build;
        size_t attempts;    // scan attempts, the board's included
        size_t boxes;       // messages of ports that do not open
        uint64_t atLeastUs; // what the look for the board costs on top
        Lines lines = kNotFound;
    };
    const Case cases[] = {
        {"nothing on the port", [](UpdateRig& r) { r.AddEmptyPort("COM1"); }, 8, 0, 32'000'000},
        {"boot program, no interface board",
         [](UpdateRig& r) {
             SimReaderWriterConfig cfg;
             cfg.bootAtPowerOn = true;
             r.AddDevice("COM1", cfg).rw->PowerCycle();
         },
         8, 0, 32'000'000},
        {"a port that does not open",
         [](UpdateRig& r) {
             r.AddEmptyPort("COM1");
             r.hub.Find("COM1")->Vanish();
         },
         1, 1, 0,
         {"R/Wモジュールが見つかりませんでした。",
          "COM1 を開けませんでした。ポートの選択と、他のソフトがそのポートを使っていないかを確認してください。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateRig rig;
        c.build(rig);
        rig.CreateController();
        const TStartupOutcome out = rig.Startup();
        EXPECT_FALSE(out.found);
        EXPECT_FALSE(out.onlyIfBoardAnswered);
        EXPECT_EQ(rig.pane.lines, c.lines);
        EXPECT_EQ(rig.scan.attempts.size(), c.attempts);
        EXPECT_EQ(rig.boxes.shown.size(), c.boxes) << "a port's trouble is told once per scan";
        EXPECT_EQ(rig.commands.calls, std::vector<bool>{false});
        EXPECT_GE(rig.clock.NowUs(), c.atLeastUs);
    }
}

// With Auto Check every scanned port that opens is looked at for the board.
TEST(StartupBootProgram, AutoCheckLooksForTheBoardOnEachPort) {
    UpdateRig rig;
    rig.AddEmptyPort("COM1");
    RigDevice& dev = rig.AddDevice("COM2", LeftInBootProgram());
    dev.rw->PowerCycle();
    rig.CreateController();
    const TStartupOutcome out = rig.Startup([](const TOpenPortDialogSetup&, TOpenPortDialogResult& r) { r.autoCheck = true; });
    EXPECT_FALSE(out.found);
    EXPECT_TRUE(out.onlyIfBoardAnswered);
    ExpectOnlyTheBoard(rig.pane.lines, 2);
    EXPECT_EQ(rig.state.Settings.Port, 2);
}
