// Whole updates against the simulated reader/writer in virtual time: from the
// port dialog to the OK/NG result, with the forced log compared line by line.
#include "EmbeddedFirmware.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

// Comparison is exact, so the padding after the module name belongs to the expected text. These
// five lines are what Startup leaves in the pane when the reader/writer answers at 19200.
const Lines kStartupFound19200 = {"ROM Version : ZK4V1.00A", "Find ZK4 R/W ", "PORT   : 1", "Speed  : 19200",
                                  "Module : M515V7   "};

// The retry advice below is this list without its first line: a failure to connect also asks the
// user to check the wiring and settings, while a failure after the boot connection was made does
// not.
const Lines kAdviceConnection = {"R/Wの接続、設定を確認してください。", "ソフトを終了し、R/Wの電源を入れ直してください。",
                                 "再度ソフトを起動し、もう一度書き込みを行ってください。"};
const Lines kAdviceRetry = {"ソフトを終了し、R/Wの電源を入れ直してください。",
                            "再度ソフトを起動し、もう一度書き込みを行ってください。"};

// Before an update that writes the built-in demo image, the log says so.
const Lines kDemoNotice = EmbeddedFirmwareIsDemo()
                              ? Lines{"内蔵のROMデータはデモ用イメージです（実機用のファームウェアではありません）"}
                              : Lines{};

// An empty part adds nothing, so kDemoNotice can stand in the middle of an expected log whether or
// not the built-in image is the demo.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 0x3C000 bytes are 240 KB, which together with the excluded 16 KB make 256 KB. Both buffers must
// hold at least that much, and their first bytes must stand for the same flash address.
bool FlashEqualsImage(const RigDevice& d) {
    const uint8_t* img = EmbeddedFirmwareData();
    // The top 16 KB is never written by an update.
    return std::equal(d.flash.bytes.begin(), d.flash.bytes.begin() + 0x3C000, img);
}

// GoogleTest builds a new fixture for each test, so no log, clock or device state carries over.
// Tests that loop over several cases make a local UpdateRig per pass for the same reason.
struct Scenario : ::testing::Test {
    UpdateRig rig;
};
} // namespace

TEST_F(Scenario, DefaultSettingsUpdateEndsOk) {
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    auto out = rig.Startup();
    EXPECT_TRUE(out.found);
    EXPECT_TRUE(rig.cont->ConnectionFound);
    // The search starts at 19200 and stops at the first answer, so a device at the default rate
    // costs a single attempt.
    EXPECT_EQ(rig.scan.attempts, Lines{"Check PORT:1 19.2kbps"});
    rig.Update();

    // The pane is not cleared between Startup and Update, so the expected log begins with the
    // start-up lines. The demo notice comes after them and before the first step.
    const Lines expected = Concat({kStartupFound19200, kDemoNotice,
                                   {"", "ボーレート変更 : OK", "書込設定       : OK", "ID照合         : OK",
                                    "イレース       : OK", "ライト         : OK", "ベリファイ     : OK",
                                    "ボーレート復元 : OK", "", "ROM Verision : DEMO-1.00",
                                    "アップデートが正常に終了しました。", ""}});
    EXPECT_EQ(rig.pane.lines, expected);
    // Zero alone does not prove success: a failed boot connection also leaves it at 0. That is why
    // the flash, the version and the label are checked as well.
    EXPECT_EQ(rig.update.FailCode, 0);
    EXPECT_TRUE(FlashEqualsImage(dev));
    EXPECT_EQ(dev.rw->RomVersion(), "DEMO-1.00");
    EXPECT_EQ(rig.sounds.played, std::vector<TSound>{TSound::Ring});
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_EQ(rig.result.colour, TResultColour::Blue);
    EXPECT_EQ(rig.result.size, 72);
    EXPECT_EQ(rig.notice.shown.size(), 1u);
    EXPECT_TRUE(rig.commands.calls.empty()) << "a normal-mode success leaves the update commands enabled";
    EXPECT_FALSE(rig.cont->CommX1.Connected());
    EXPECT_TRUE(rig.window.enabled);
    EXPECT_EQ(rig.progress.gauge.back(), 0);
    // The update raises the bit rate for its own traffic, so this shows that the device itself
    // went back, beyond the log line that says so.
    EXPECT_EQ(dev.rw->Baud(), 19200u);
}


TEST_F(Scenario, ReaderWriterAt9600IsFoundOnTheFourthAttemptAndRestored) {
    SimReaderWriterConfig cfg;
    // The rate is part of the simulated device's operating mode, so the flags must be in cfg
    // before AddDevice receives it.
    cfg.opMode.flags = uint8_t(UpdateRig::RwFlagsForRate(9600));
    RigDevice& dev = rig.AddDevice("COM1", cfg);
    rig.CreateController();
    EXPECT_TRUE(rig.Startup().found);
    EXPECT_EQ(rig.scan.attempts,
              (Lines{"Check PORT:1 19.2kbps", "Check PORT:1 115.2kbps", "Check PORT:1 38.4kbps", "Check PORT:1 9600bps"}));
    // The search writes the rate it found into the settings. Here that replaces 19200, the rate it
    // tried first.
    EXPECT_EQ(rig.state.Settings.BaudRate, 9600);
    rig.Update();
    EXPECT_EQ(rig.pane.lines.back(), "");
    // The log closes with an empty line, which puts the success message second from the end.
    EXPECT_EQ(rig.pane.lines[rig.pane.lines.size() - 2], "アップデートが正常に終了しました。");
    EXPECT_EQ(dev.rw->Baud(), 9600u) << "the reader/writer is back at its own rate";
    EXPECT_TRUE(FlashEqualsImage(dev));
}

TEST_F(Scenario, AutoCheckFindsTheSecondPortAt115200AfterEightAttempts) {
    rig.AddEmptyPort("COM1");
    SimReaderWriterConfig cfg;
    cfg.opMode.flags = uint8_t(UpdateRig::RwFlagsForRate(115200));
    rig.AddDevice("COM2", cfg);
    rig.CreateController();
    // Ticking the automatic check in the dialog result changes the search: it begins at 9600
    // instead of 19200 and goes on to the next port.
    auto out = rig.Startup([](const TOpenPortDialogSetup&, TOpenPortDialogResult& r) { r.autoCheck = true; });
    EXPECT_TRUE(out.found);
    // Four rates on the empty COM1 and four on COM2 give eight. The device is set to 115200, the
    // last rate tried, so this is the longest search for two ports.
    EXPECT_EQ(rig.scan.attempts.size(), 8u);
    EXPECT_EQ(rig.scan.attempts.front(), "Check PORT:1 9600bps");
    EXPECT_EQ(rig.scan.attempts.back(), "Check PORT:2 115.2kbps");
    // The range stops one short of the end to leave out the closing line, so the three lines
    // checked are the ones that name the device, port and speed.
    const Lines tail(rig.pane.lines.end() - 4, rig.pane.lines.end() - 1);
    EXPECT_EQ(tail, (Lines{"Find ZK4 R/W ", "PORT   : 2", "Speed  : 115200"}));
    EXPECT_EQ(rig.state.Settings.Port, 2);
    EXPECT_EQ(rig.state.Settings.BaudRate, 115200);
}

TEST_F(Scenario, UnsupportedModelKeepsTheUpdateFromRunning) {
    SimReaderWriterConfig cfg;
    cfg.modelName = "M515V8   ";
    RigDevice& dev = rig.AddDevice("COM1", cfg);
    rig.CreateController();
    EXPECT_TRUE(rig.Startup().found);
    // The two flags differ on purpose: a device answered, so the search counts as found, but its
    // model is not supported and the update must not treat it as connected.
    EXPECT_FALSE(rig.cont->ConnectionFound);
    const Lines unsupported{"対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。"};
    EXPECT_EQ(rig.boxes.errors, unsupported);
    EXPECT_TRUE(rig.commands.calls.empty()) << "the commands stay enabled; each use shows the message again";
    // The wire log grows with traffic, so its size before and after Update shows whether anything
    // was exchanged. The start-up search has already filled it, hence a comparison instead of a
    // check for empty.
    const size_t before = dev.wire->log.size();
    rig.Update();
    // One message came from Startup and the second from this Update.
    EXPECT_EQ(rig.boxes.errors.size(), 2u);
    EXPECT_EQ(dev.wire->log.size(), before) << "no port traffic";
}

TEST_F(Scenario, NothingFoundDisablesTheUpdateCommands) {
    rig.AddEmptyPort("COM1");
    rig.CreateController();
    EXPECT_FALSE(rig.Startup().found);
    // The reader/writer's four bit rates, then the interface board's four.
    EXPECT_EQ(rig.scan.attempts.size(), 8u);
    EXPECT_EQ(rig.pane.lines, (Lines{"R/Wモジュールが見つかりませんでした。", "R/Wの接続を確認してください。"}));
    // A single call with false: the commands are disabled once and not enabled again.
    EXPECT_EQ(rig.commands.calls, std::vector<bool>{false});
    EXPECT_FALSE(rig.cont->ConnectionFound);
    // The pop-up item still reaches the update button's handler.
    rig.Update();
    EXPECT_EQ(rig.boxes.errors, Lines{"R/Wモジュールが見つかりませんでした。"});
    // A one-port scan that finds nothing costs at least 12 s of settling.
    EXPECT_GE(rig.clock.NowUs(), 12'000'000u);
}

TEST_F(Scenario, NoPortAtAllOrNoSelectionEndsInNotFound) {
    rig.CreateController();
    auto out = rig.Startup();
    EXPECT_FALSE(out.cancelled);
    EXPECT_FALSE(out.found);
    // With no ports to offer, the dialog has nothing selected. Confirming it in that state is a
    // failed search and not a cancel, so the not-found message is still logged.
    EXPECT_EQ(rig.dialog.offered.selected, -1);
    EXPECT_EQ(rig.pane.lines.front(), "R/Wモジュールが見つかりませんでした。");
}

TEST_F(Scenario, CancelEndsTheStartWithoutAResult) {
    rig.AddDevice("COM1");
    rig.CreateController();
    // The second argument cancels the dialog. No port may have been opened by then, since the
    // search starts only after the dialog is confirmed.
    auto out = rig.Startup({}, true);
    EXPECT_TRUE(out.cancelled);
    EXPECT_TRUE(rig.pane.lines.empty());
    EXPECT_TRUE(rig.backend->opens.empty());
}

TEST_F(Scenario, RewriteModeWithTheInterfaceBoard) {
    auto [dev, out] = rig.StartInRewriteMode(true);
    // The interface board answered, not the reader/writer, so the search result is false while
    // ConnectionFound is true and lets the update run.
    EXPECT_FALSE(out.found);
    EXPECT_EQ(rig.state.IfbFound, 1);
    EXPECT_TRUE(rig.cont->ConnectionFound);
    rig.Update();
    // Unlike the normal log, this one has no lines for changing and restoring the bit rate.
    // Instead the reader/writer is searched for again after the verify, which adds a second block
    // of version, port and speed.
    const Lines expected = Concat({{"再書き込みモードで、ファームのアップデートを実行します。",
                                    "ROM Version : IFB V1.02",
                                    "Find IFB ",
                                    "PORT   : 1",
                                    "Speed  : 19200"},
                                   kDemoNotice,
                                   {"",
                                    "書込設定       : OK",
                                    "ID照合         : OK",
                                    "イレース       : OK",
                                    "ライト         : OK",
                                    "ベリファイ     : OK",
                                    "ROM Version : DEMO-1.00",
                                    "Find ZK4 R/W ",
                                    "PORT   : 1",
                                    "Speed  : 19200",
                                    "",
                                    "ROM Verision : DEMO-1.00",
                                    "アップデートが正常に終了しました。",
                                    ""}});
    EXPECT_EQ(rig.pane.lines, expected);
    EXPECT_TRUE(FlashEqualsImage(dev));
    EXPECT_EQ(rig.notice.shown.size(), 1u);
    EXPECT_EQ(rig.commands.calls, std::vector<bool>{false}) << "a re-write success disables the update commands";
}

TEST_F(Scenario, RewriteModeWithoutTheInterfaceBoard) {
    RigDevice& dev = rig.StartInRewriteMode(false).device;
    EXPECT_EQ(rig.state.IfbFound, 0);
    rig.Update();
    EXPECT_TRUE(FlashEqualsImage(dev));
    EXPECT_TRUE(rig.notice.shown.empty()) << "no restore without the board";
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_EQ(rig.pane.lines[rig.pane.lines.size() - 2], "アップデートが正常に終了しました。");
}

TEST_F(Scenario, NoImageOnlyLogsTheGuardLine) {
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    rig.Startup();
    // The image is dropped after a good start-up, so the missing data is the sole reason for the
    // update to stop.
    rig.cont->ResetImageBuffer();
    rig.pane.lines.clear();
    const size_t before = dev.wire->log.size();
    rig.Update();
    EXPECT_EQ(rig.pane.lines, Lines{"ＲＯＭデータがありません。読み込んでから再実行してください"});
    // The guard returns before the result is shown, so neither OK nor NG appears and the port
    // stays quiet.
    EXPECT_TRUE(rig.result.events.empty());
    EXPECT_EQ(dev.wire->log.size(), before);
}

TEST_F(Scenario, ReaderWriterIgnoringTheBitRateChangeGetsNoNoticeAndNoRestore) {
    SimReaderWriterConfig cfg;
    RigDevice& dev = rig.AddDevice("COM1", cfg);
    rig.CreateController();
    rig.Startup();
    // Set after Startup so that the search still succeeds and the refusal meets the update's rate
    // change alone.
    dev.rw->SetFault(SimRwCommand::OpModeSet, {SimRwFaultKind::Refuse, -1});
    rig.pane.lines.clear();
    rig.Update();
    EXPECT_TRUE(rig.notice.shown.empty());
    // The rate never changed, so there is nothing to put back. The run carries on at 19200 and can
    // still end OK.
    EXPECT_EQ(std::count(rig.pane.lines.begin(), rig.pane.lines.end(), "ボーレート復元 : OK"), 0);
    EXPECT_EQ(rig.result.label1, "OK") << "the version is read at 19200 bit/s";
}

namespace {
// One failing step: `fault` is applied to the device after start-up, `ngLine` must match a whole
// log line, and `advice` is the text that closes the log.
struct FailureRow {
    const char* name;
    std::function<void(RigDevice&)> fault;
    const char* ngLine;
    int failCode;
    Lines advice;
};
} // namespace

TEST_F(Scenario, EachFailingStepEndsNgWithItsAdvice) {
    // The rows follow the order of the steps. Failures before the ID check leave failCode at 0,
    // then ID check, erase, write and verify give 1 to 4. The write row alone has advice that
    // tells the user to tick the re-write option.
    const std::vector<FailureRow> rows = {
        {"model check after the rate change",
         [](RigDevice& d) { d.rw->SetFault(SimRwCommand::ModelName, {SimRwFaultKind::Silent, 2}); }, "NG: Port Open", 0,
         kAdviceConnection},
        {"boot connection", [](RigDevice& d) { d.boot->config.matchFails = true; }, "書込設定       : NG", 0,
         kAdviceConnection},
        {"ID check", [](RigDevice& d) { d.boot->config.idCode = "NOT-THE-DEMO-ID!"; }, "ID照合         : NG", 1,
         kAdviceRetry},
        {"erase", [](RigDevice& d) { d.boot->config.refuseEraseAddress = 0xFFFD0000u; }, "イレース       : NG", 2,
         kAdviceRetry},
        {"write", [](RigDevice& d) { d.boot->config.refuseProgramAddress = 0xFFFE0000u; }, "ライト         : NG", 3,
         {"ソフトを終了し、R/Wの電源を入れ直してください。",
          "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。"}},
        {"verify", [](RigDevice& d) { d.boot->config.wrongCrc = true; }, "ベリファイ     : NG", 4, kAdviceRetry},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        r.CreateController();
        // ASSERT leaves the whole test function, so a failed start-up here also skips the
        // remaining rows, while a failed EXPECT lets them run.
        ASSERT_TRUE(r.Startup().found);
        row.fault(dev);
        // Clearing the pane keeps the start-up lines out of the searches below.
        r.pane.lines.clear();
        r.Update();
        const Lines& log = r.pane.lines;
        auto ng = std::find(log.begin(), log.end(), row.ngLine);
        ASSERT_NE(ng, log.end());
        EXPECT_EQ(r.update.FailCode, row.failCode);
        // After the failing step: the restore, then the result and the advice.
        auto restore = std::find(ng, log.end(), "ボーレート復元 : OK");
        EXPECT_NE(restore, log.end()) << "the restore still runs";
        // The two extra lines are the failure message and the blank one after it. With the three
        // lines of kAdviceConnection the tail is the last five lines.
        Lines tail(log.end() - long(row.advice.size()) - 2, log.end());
        EXPECT_EQ(tail, Concat({{"アップデートに失敗しました。", ""}, row.advice}));
        EXPECT_EQ(r.result.label1, "NG");
        EXPECT_EQ(r.result.colour, TResultColour::Red);
        EXPECT_EQ(r.sounds.played, std::vector<TSound>{TSound::Alarm});
        EXPECT_EQ(r.commands.calls, std::vector<bool>{false});
        EXPECT_EQ(r.notice.shown.size(), 1u) << "the user is still asked to power-cycle";
        EXPECT_FALSE(r.cont->CommX1.Connected());
        EXPECT_EQ(r.progress.gauge.back(), 0);
        EXPECT_TRUE(r.window.enabled);
    }
}

TEST_F(Scenario, AnExceptionInTheMiddleEndsTheStepsButTheResultStillRuns) {
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    rig.Startup();
    struct ThrowingProgress : RecordingProgress {
        // Throws as the erase step sets its title, and passes other titles on to the recording
        // base. The earlier steps therefore run normally and the flash has not been written.
        void SetTitle(const std::string& t) override {
            if (t == "イレース") throw std::runtime_error("display gone");
            RecordingProgress::SetTitle(t);
        }
    } throwing;
    // Swapped in after Startup, so only the update reports to it.
    rig.cont->Progress = &throwing;
    rig.pane.lines.clear();
    rig.Update();
    EXPECT_EQ(std::count(rig.pane.lines.begin(), rig.pane.lines.end(), "イレース       : OK"), 0);
    EXPECT_EQ(rig.result.label1, "NG");
    // The exception ends the run without a step reporting its own code, so NG appears together
    // with 0.
    EXPECT_EQ(rig.update.FailCode, 0);
    EXPECT_FALSE(rig.cont->CommX1.Connected());
    EXPECT_TRUE(rig.notice.shown.empty()) << "the restore is one of the steps the exception ends";
    EXPECT_NE(dev.flash.RomVersionText(), "DEMO-1.00");
}

TEST_F(Scenario, EepromRestoreAfterTheUpdate) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        // The option is set in the main state while the controller is created, before start-up and
        // update.
        r.CreateController([](TMainState& m) { m.Loose.fInit = 1; });
        r.Startup();
        if (refuse) dev.rw->SetFault(SimRwCommand::EepromInit, {SimRwFaultKind::Refuse, -1});
        r.Update();
        const Lines& log = r.pane.lines;
        EXPECT_NE(std::find(log.begin(), log.end(), refuse ? "FLASH DATA : NG" : "FLASH DATA : OK"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "ROM Verision : DEMO-1.00"), log.end()) << "logged either way";
        // A refused EEPROM restore turns the result to NG although the firmware was written, and
        // FailCode stays 0. The log line is what tells this case apart.
        EXPECT_EQ(r.result.label1, refuse ? "NG" : "OK");
        EXPECT_EQ(r.update.FailCode, 0);
    }
}

TEST_F(Scenario, FailedInterfaceBoardRestoreEndsNg) {
    RigDevice& dev = rig.StartInRewriteMode(true).device;
    // The board takes no UART setting after the power cycle.
    rig.notice.onShow = [&] {
        dev.rw->PowerCycle();
        dev.rw->SetFault(SimRwCommand::EspUart, {SimRwFaultKind::Silent, -1});
    };
    rig.pane.lines.clear();
    rig.Update();
    // The failed board restore has a code of its own, 6, beyond the 1 to 4 of the programming
    // steps.
    EXPECT_EQ(rig.update.FailCode, 6);
    EXPECT_EQ(rig.result.label1, "NG");
    const Lines tail(rig.pane.lines.end() - 5, rig.pane.lines.end());
    EXPECT_EQ(tail, Concat({{"アップデートに失敗しました。", ""}, kAdviceConnection}));
    EXPECT_TRUE(FlashEqualsImage(dev)) << "the write itself went through";
}

TEST_F(Scenario, NegativeResetWaitDoesNotStallTheUpdate) {
    RigDevice& dev = rig.AddDevice("COM1");
    // Taken as an unsigned 32-bit number, -1 would be 4294967295 ms, a wait of almost 50 days.
    rig.CreateController([](TMainState& m) { m.Loose.ResWaitTime = -1; });
    rig.Startup();
    const uint64_t start = rig.clock.NowUs();
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_TRUE(FlashEqualsImage(dev));
    // The clock counts virtual microseconds, so the limit is ten minutes. Timing starts after
    // Startup to keep the search out of it.
    EXPECT_LT(rig.clock.NowUs() - start, 600'000'000u) << "no wait of 2^32 ms";
}
