// A command of the maintenance menus (コマンド, 設定) run so that a failure
// says why: after the command's NG line, one line with the reason, shown
// whatever the debug display setting. The reason comes from what the command
// met on the line: the port not open, no answer within the wait, the
// device's error reply (its code and what the code means; a code that says
// the boot program is not in the state that takes the command names the
// command that gets it there), or an answer that was not a reply.
// Standard C++ over the core: the desktop program's menus use it, and its
// tests run it in virtual time.
#pragma once

#include <string>

class TMainWindowCore;

using TCoreCommand = void (*)(TMainWindowCore&);

// Runs `command`, the menu item `item` (its object name, "MnSupportDevice")
// with its caption, and adds the reason line after an NG line. A command
// that needs the port is not sent while the port is closed (it could only
// run into its time-out): "NG: " with its caption and the reason are written
// at once.
void RunMaintenanceCommand(TMainWindowCore& w, const std::string& item, const std::string& caption,
                           TCoreCommand command);

// 設定 → Romバージョン取得: the version, or its NG line.
void RomVersionItem(TMainWindowCore& w);
// コマンド → コマンドチェック: the fifteen commands in their order, each run as
// above, so that each failure has its reason.
void CommandCheckItem(TMainWindowCore& w);

// The reason lines, for the tests.
inline constexpr const char* PortNotOpenReason =
    "理由: ポートが開いていません。［設定］→［Open/Close］→［Open］でポートを開いてください。";
inline constexpr const char* PortDidNotOpenReason =
    "理由: ポートを開けませんでした。ポートの番号と、他のソフトがそのポートを使っていないかを確認してください。";
