// A maintenance command that fails says why, in one line after its NG line,
// whatever the debug display shows: the port not open, no answer within the
// wait, the boot program not in the state that takes the command (with the
// command that gets it there), the device's error reply.
#include "BootMenu.h"
#include "MaintenanceCommand.h"
#include "PortMenu.h"
#include "RwMenu.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

struct MaintenanceReason : ::testing::Test {
    // A reader/writer whose microcontroller runs its boot program from power-on.
    void BootProgramOnCom1() {
        SimReaderWriterConfig cfg;
        cfg.bootAtPowerOn = true;
        rig.AddDevice("COM1", cfg).rw->PowerCycle();
        rig.CreateController(); // debug display off
        rig.pane.lines.clear();
    }
    Lines Run(const char* item, const char* caption, TCoreCommand command) {
        rig.pane.lines.clear();
        RunMaintenanceCommand(*rig.win, item, caption, command);
        return rig.pane.lines;
    }
    UpdateRig rig;
};
} // namespace

TEST_F(MaintenanceReason, ThePortNotOpenIsSaidAtOnceWithWhatOpensIt) {
    BootProgramOnCom1();
    const uint32_t start = rig.clock.GetTickCount();
    EXPECT_EQ(Run("MnSupportDevice", "サポートデバイス", &MnSupportDeviceClick),
              (Lines{"NG: サポートデバイス", PortNotOpenReason}));
    EXPECT_EQ(Run("Rom1", "Romバージョン取得", &RomVersionItem), (Lines{"NG: Romバージョン取得", PortNotOpenReason}));
    EXPECT_EQ(rig.clock.GetTickCount() - start, 0u) << "nothing sent, no time-out waited for";
}

TEST_F(MaintenanceReason, TheBootProgramsStateAndNoAnswerAreNamed) {
    BootProgramOnCom1();
    EXPECT_EQ(Run("MnBitRate", "ビットレート合わせ込み", &MnBitRateClick), Lines{}) << "OK is a debug line";

    // A selection out of its turn: the boot program's error and the command before it.
    EXPECT_EQ(Run("MnEraseStatusSet", "書き込み消去ステータス遷移", &MnEraseStatusSetClick),
              (Lines{"NG: 書き込み消去ステータス遷移",
                     "理由: ブートプログラムがこのコマンドを受け付ける状態ではありません（エラーコード 54: "
                     "選択処理エラー）。このコマンドは［新ビットレート選択］の後に送ります。"}));
    // A programming command before the state transition.
    EXPECT_EQ(Run("MnSelUSerArea", "ユーザ領域書き込み選択", &MnSelUSerAreaClick),
              (Lines{"NG: ユーザ領域書き込み選択",
                     "理由: ブートプログラムがこのコマンドを受け付けません（エラーコード 80: コマンドエラー）。"
                     "今の状態では受け付けないか、このデバイスにないコマンドです。"
                     "このコマンドは［書き込み消去ステータス遷移］の後に送ります。"}));
}

TEST_F(MaintenanceReason, ACommandCheckGivesEachFailureItsReason) {
    rig.AddEmptyPort("COM1"); // opens; nothing answers
    rig.CreateController();
    rig.pane.lines.clear();
    const Lines lines = Run("MnCmdCheck", "コマンドチェック", &CommandCheckItem);
    ASSERT_EQ(lines.size(), 30u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "NG: ビットレート合わせ込み");
    EXPECT_EQ(
        lines[1],
        "理由: 待ち時間内に応答がありませんでした。R/Wがブートモードか確認してください（［設定］→［Bootモードへ］）。");
    for (size_t i = 2; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i].rfind("NG", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i + 1], "理由: "
                                "待ち時間内に応答がありませんでした。［Bootモードへ］と［ビットレート合わせ込み］が済ん"
                                "でいるか確認してください。");
    }
}

TEST_F(MaintenanceReason, APortThatDoesNotOpenIsNamedAsSuch) {
    rig.AddEmptyPort("COM1");
    rig.hub.Find("COM1")->Vanish();
    rig.CreateController();
    EXPECT_EQ(Run("Open1", "Open", &Open1Click), (Lines{"Open COM1 : NG", PortDidNotOpenReason}));
    EXPECT_EQ(rig.boxes.shown.size(), 1u) << "and the box says what the system said";
}

// Bootモードへ without a guard code sends nothing: the reason says so, not
// that the reader/writer did not answer.
TEST_F(MaintenanceReason, ACommandRefusedBeforeSendingSaysSo) {
    rig.AddDevice("COM1");
    rig.CreateController();
    rig.cont->Deployment.GuardCode.clear();
    ASSERT_EQ(Run("Open1", "Open", &Open1Click), Lines{"Open COM1 : OK"});
    const Lines lines = Run("Boot1", "Bootモードへ", &Boot1Click);
    ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "SetProgMode :  : NG"); // the line as the item has always written it
    EXPECT_EQ(lines[2], "理由: コマンドを送れませんでした（上の NG の行のとおりです）。");
}
