/*
 * Turns a run's outcome into words: the result, and for a failure code the advice to a person and
 * its key for a program. Both switches group the codes alike, so a code moved in one has to move
 * in the other.
 */
#include "UpdateOutcome.h"
#include "Backup.h"

// A run that is not ok gives NG even when same is set.
std::string UpdateResultText(const TUpdateOutcome& o) { return !o.ok ? "NG" : o.same ? "same" : "OK"; }

std::vector<std::string> FailureAdvice(int32_t failCode, bool readOnly) {
    switch (failCode) {
    case 3:
        return {"ソフトを終了し、R/Wの電源を入れ直してください。",
                "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。"};
    case FailCodeBackup:
        return {readOnly ? "R/Wのファームウェアは変更していません。"
                         : "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。",
                "保存先のフォルダ、R/Wの接続を確認してください。",
                "ソフトを終了し、R/Wの電源を入れ直してから、もう一度実行してください。"};
    case 1:
    case 2:
    case 4:
    case FailCodeReadback:
        return {"ソフトを終了し、R/Wの電源を入れ直してください。", "再度ソフトを起動し、もう一度書き込みを行ってください。"};
    default:
        return {"R/Wの接続、設定を確認してください。", "ソフトを終了し、R/Wの電源を入れ直してください。",
                "再度ソフトを起動し、もう一度書き込みを行ってください。"};
    }
}

const char* FailureAdviceKey(int32_t failCode) {
    switch (failCode) {
    case 3:
        return "power_cycle_then_rewrite";
    case FailCodeBackup:
        return "check_backup_folder";
    case 1:
    case 2:
    case 4:
    case FailCodeReadback:
        return "power_cycle_then_retry";
    default:
        return "check_connection_and_settings";
    }
}
