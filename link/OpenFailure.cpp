/*
 * Turns an errno value into a Japanese message that names the device and what to do about it;
 * codes that call for the same advice share a case.
 */
#include "OpenFailure.h"

#include <cerrno>

std::string ReasonForOpenFailure(int systemError, const std::string& device, const std::string& deviceGroup) {
    switch (systemError) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return device + " が見つかりません (No such device)。R/Wの接続とポート名を確認してください。";
    case EBUSY: return device + " は別のプログラムが使用中です (Device busy)。そのプログラムを終了してください。";
    case ENOTTY: return device + " はシリアルポートではありません (Not a serial device)。";
    case EACCES: {
        // Serial devices belong to a group; a user outside it may not open them.
        const std::string group = deviceGroup.empty() ? "dialout" : deviceGroup;
        std::string text = device + " を開く権限がありません (Permission denied)。\n";
        text += "ユーザーを " + group + " グループに加えてください:\n";
        text += "  sudo usermod -aG " + group + " $USER\n";
        return text + "その後ログインし直すと有効になります。";
    }
    // An empty result lets CannotOpenText leave out its reason paragraph.
    default: return {};
    }
}
