// The start-up connection: ask for the port, find the reader/writer there
// (or on every port), test its model, and decide whether the update may run.
#pragma once

#include "EnumCom.h"
#include "MainWindowCore.h"
#include "PortsPeople.h"
#include "Scan.h"

#include <string>
#include <vector>

struct TStartupPeople {
    IOpenPortDialog* dialog = nullptr;
    IScanProgress* scan = nullptr;
    IUpdateCommands* commands = nullptr;
};

struct TStartupOutcome {
    bool cancelled = false; // the person cancelled the dialog: the program ends
    bool found = false;
    // No reader/writer answered, but the interface board in front of it did:
    // the reader/writer's microcontroller is not running its firmware, most
    // likely still in its boot program after an update that did not end.
    bool onlyIfBoardAnswered = false;
    // How the reader/writer's scan ended: the advice after not-found follows it.
    TScanEnd scanEnd = TScanEnd::NothingAnswered;
};

// Shows the open-port dialog and acts on the choice. bitRateIndex presets
// the dialog's hidden write-speed box (the settings' BpsMode).
TStartupOutcome ConnectAtStartup(TMainWindowCore& w, IComPortSource& ports, const TStartupPeople& people,
                                 int bitRateIndex);
// Turns the result into ConnectionFound, ConnectErrorText, the update
// commands' enabled state and log lines. When only the interface board
// answered, the log says so and gives `bootProgramAdvice` (the desktop
// program's words when empty: each front end names its own re-write mode).
bool CheckStartupResult(TMainWindowCore& w, const TStartupOutcome& outcome, IUpdateCommands* commands,
                        const std::vector<std::string>& bootProgramAdvice = {});
bool CheckStartupResult(TMainWindowCore& w, bool found, IUpdateCommands* commands);
// The connection error box (also shown by the update button without a connection).
void ShowConnectError(TMainWindowCore& w);

inline constexpr const char* UnsupportedModelText =
    "対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。";
inline constexpr const char* NotFoundText = "R/Wモジュールが見つかりませんでした。";
inline constexpr const char* CheckCablesText = "R/Wの接続を確認してください。";
// The scan was cancelled: nothing is known about the reader/writer.
inline constexpr const char* ScanCancelledText = "R/Wモジュールの検索を中止しました。";
// The port another update owns (the port's name first).
inline constexpr const char* PortInUseLine = " は別のアップデートで使用中です。";
inline constexpr const char* WaitForOtherUpdateText = "そのアップデートが終わってから、もう一度接続してください。";
// The port that could not be opened (the port's name first).
inline constexpr const char* PortNotOpenedLine = " を開けませんでした。";
inline constexpr const char* ChoosePortAgainText =
    "ポートの選択と、他のソフトがそのポートを使っていないかを確認してください。";
// No reader/writer, but its interface board answered.
inline constexpr const char* OnlyIfBoardText = "R/Wモジュールは応答しませんが、インターフェースボードは応答しました。";
inline constexpr const char* BootProgramText =
    "R/Wのマイコンがファームウェアを実行していません（前回の書き込みが中断され、ブートプログラムのままになっている"
    "可能性があります）。";
// What the desktop program advises then: a power cycle brings back a
// firmware that the interrupted update had not yet erased; otherwise re-write
// mode writes it anew.
inline const std::vector<std::string> DesktopBootProgramAdvice = {
    "ソフトを終了し、R/Wの電源を入れ直してください。",
    "再度ソフトを起動し、それでも同じ表示になる場合は、［再書込み設定...］で［再書き込みを行う］にチェックを入れて"
    "書き込みを行ってください。"};
