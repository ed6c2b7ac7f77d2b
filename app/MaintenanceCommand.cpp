#include "MaintenanceCommand.h"

#include "BootFrames.h"
#include "BootMenu.h"
#include "MainWindowCore.h"
#include "PortMenu.h"
#include "RwCommands.h"

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {
// What a command met, heard through the log's tap (which hears the debug
// lines and the traces whatever the display shows).
class Listener : public ILogTap {
  public:
    explicit Listener(TFlashWrRXCont& c) : c_(c), before_(c.LogTap) { c_.LogTap = this; }
    ~Listener() override { c_.LogTap = before_; }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void Line(const std::string& text) override {
        if (before_) before_->Line(text);
        static const std::string errorCode = "エラーコード: ";
        if (text.rfind(errorCode, 0) == 0) {
            unsigned code = 0;
            if (std::sscanf(text.c_str() + errorCode.size(), "%2x", &code) == 1) lastError = uint8_t(code);
        } else if (text.rfind("RX: ", 0) == 0) {
            heardBytes = true;
            Bytes(text, received);
        } else if (text.rfind("TX: ", 0) == 0) {
            sentAnything = true;
            sent.clear(); // the last frame sent
            received.clear();
            Bytes(text, sent);
        } else if (text == "Error") {
            rwError = true; // the reader/writer's own error reply
        }
        if (text.size() >= 2 && (text.rfind("NG", 0) == 0 || text.compare(text.size() - 2, 2, "NG") == 0))
            failed = true;
    }

    // The error code of the reply: as the reply readers logged it, or, for a
    // reader that tests a status byte, the error reply itself (the command
    // with its top bit set, then the code).
    std::optional<uint8_t> ErrorCode() const {
        if (lastError) return lastError;
        if (!sent.empty() && received.size() >= 2 && received[0] == (sent[0] | 0x80)) return received[1];
        return std::nullopt;
    }

    bool failed = false;
    bool sentAnything = false;
    bool heardBytes = false;
    bool rwError = false;
    std::optional<uint8_t> lastError;
    std::vector<uint8_t> sent, received;

  private:
    // The hex pairs of a trace line ("RX: C0 54 "); a masked "**" ends them.
    static void Bytes(const std::string& line, std::vector<uint8_t>& into) {
        for (size_t i = 4; i + 1 < line.size(); i += 3) {
            unsigned v = 0;
            if (std::sscanf(line.c_str() + i, "%2x", &v) != 1) return;
            into.push_back(uint8_t(v));
        }
    }
    TFlashWrRXCont& c_;
    ILogTap* before_;
};

// The menu item after which the boot program takes the item's command.
const std::map<std::string, std::string>& Prerequisites() {
    static const std::map<std::string, std::string> m = {
        {"MnSupportDevice", "ビットレート合わせ込み"},
        {"MnDeviceSelect", "ビットレート合わせ込み"},
        {"MnClockInfo", "ビットレート合わせ込み"},
        {"MnSelectClockMode", "デバイス選択"},
        {"MnTeibaiInfo", "ビットレート合わせ込み"},
        {"MnGetClockInfo", "ビットレート合わせ込み"},
        {"MnBootAreaInfo", "ビットレート合わせ込み"},
        {"MnUserAreaInfo", "ビットレート合わせ込み"},
        {"MnEraseBlockInfo", "ビットレート合わせ込み"},
        {"MnWriteSizeinfo", "ビットレート合わせ込み"},
        {"MnDataAreaChk", "ビットレート合わせ込み"},
        {"MnDataAreaInfo", "ビットレート合わせ込み"},
        {"MnSelectBitRate", "クロックモード選択"},
        {"MnEraseStatusSet", "新ビットレート選択"},
        {"MnBootProgInfo", "ビットレート合わせ込み"},
        {"MnRX210_IDCheck", "書き込み消去ステータス遷移"},
        {"MnIDCheck", "書き込み消去ステータス遷移"},
        {"MnSelUserBootArea", "書き込み消去ステータス遷移"},
        {"MnSelUSerArea", "書き込み消去ステータス遷移"},
        {"MnWrite256Bytes", "ユーザ領域書き込み選択"},
        {"MnSelErase", "書き込み消去ステータス遷移"},
        {"MnBlockErase", "消去選択"},
        {"MnMemRead", "書き込み消去ステータス遷移"},
        {"MnUserBootSumCheck", "書き込み消去ステータス遷移"},
        {"MnUserAreaSumCheck", "書き込み消去ステータス遷移"},
        {"MnDataSumCheck", "書き込み消去ステータス遷移"},
        {"MnUserBootBlankCheck", "書き込み消去ステータス遷移"},
        {"MnUserAreaBlankCheck", "書き込み消去ステータス遷移"},
        {"MnReadLockBitStatus", "書き込み消去ステータス遷移"},
        {"MnProgLockBit", "書き込み消去ステータス遷移"},
        {"MnEnLockBit", "書き込み消去ステータス遷移"},
        {"MnDisaLockBit", "書き込み消去ステータス遷移"},
    };
    return m;
}

bool IsBootCommand(const std::string& item) { return Prerequisites().count(item) || item == "MnBitRate"; }

// Items that open the port themselves (or only close it).
bool OpensItsOwnPort(const std::string& item) {
    return item == "Open1" || item == "Clsoe1" || item == "MnBitRate" || item == "MnCmdCheck";
}

std::string Hex2(uint8_t v) {
    char s[3];
    std::snprintf(s, sizeof s, "%02X", v);
    return s;
}

std::string Reason(const std::string& item, const Listener& heard, bool portOpen) {
    if (!portOpen) return OpensItsOwnPort(item) && item != "Clsoe1" ? PortDidNotOpenReason : PortNotOpenReason;
    // Refused before anything went out (a setting the command needs is
    // missing): the line above says which.
    if (!heard.sentAnything) return "理由: コマンドを送れませんでした（上の NG の行のとおりです）。";
    if (const std::optional<uint8_t> error = heard.ErrorCode()) {
        const uint8_t code = *error;
        const std::string named = "エラーコード " + Hex2(code) + ": " + BootErrorText(code);
        const auto before = Prerequisites().find(item);
        // A selection out of its turn, or a command the boot program does
        // not take in the state it is in.
        if (before != Prerequisites().end()) {
            const std::string after = "このコマンドは［" + before->second + "］の後に送ります。";
            if (code == 0x54)
                return "理由: ブートプログラムがこのコマンドを受け付ける状態ではありません（" + named + "）。" + after;
            if (code == 0x80)
                return "理由: ブートプログラムがこのコマンドを受け付けません（" + named +
                       "）。今の状態では受け付けないか、このデバイスにないコマンドです。" + after;
        }
        return "理由: R/Wがエラーを返しました（" + named + "）。";
    }
    if (heard.rwError) return "理由: R/Wがエラー応答を返しました（コマンドを受け付けませんでした）。";
    if (heard.heardBytes) return "理由: R/Wの応答が正しくありません（形式またはサムが合いません）。";
    if (item == "MnBitRate")
        return "理由: "
               "待ち時間内に応答がありませんでした。R/Wがブートモードか確認してください（［設定］→［Bootモードへ］）。";
    if (IsBootCommand(item))
        return "理由: "
               "待ち時間内に応答がありませんでした。［Bootモードへ］と［ビットレート合わせ込み］が済んでいるか確認して"
               "ください。";
    return "理由: 待ち時間内にR/Wから応答がありませんでした。";
}

} // namespace

void RunMaintenanceCommand(TMainWindowCore& w, const std::string& item, const std::string& caption,
                           TCoreCommand command) {
    TFlashWrRXCont& c = w.Cont;
    // The check runs its commands each through here.
    if (item == "MnCmdCheck") {
        command(w);
        return;
    }
    if (!OpensItsOwnPort(item) && !c.CommX1.Connected()) {
        w.AddLog("NG: " + caption, true);
        w.AddLog(PortNotOpenReason, true);
        return;
    }
    bool failed = false;
    std::string reason;
    {
        Listener heard(c);
        command(w);
        failed = heard.failed;
        if (failed) reason = Reason(item, heard, c.CommX1.Connected());
    }
    if (failed) w.AddLog(reason, true);
}

void RomVersionItem(TMainWindowCore& w) {
    if (ReadRomVersion(w.Cont, false))
        w.AddLog("ROM Verision : " + w.Cont.RomVersion.substr(0, 9), true);
    else
        w.AddLog("ROM Verision : NG", true);
}

void CommandCheckItem(TMainWindowCore& w) {
    const struct {
        const char* item;
        const char* caption;
        TCoreCommand command;
    } steps[] = {
        {"MnBitRate", "ビットレート合わせ込み", &MnBitRateClick},
        {"MnSupportDevice", "サポートデバイス", &MnSupportDeviceClick},
        {"MnDeviceSelect", "デバイス選択", &MnDeviceSelectClick},
        {"MnClockInfo", "クロックモード問い合わせ", &MnClockInfoClick},
        {"MnSelectClockMode", "クロックモード選択", &MnSelectClockModeClick},
        {"MnTeibaiInfo", "逓倍比問い合わせ", &MnTeibaiInfoClick},
        {"MnGetClockInfo", "動作周波数問い合わせ", &MnGetClockInfoClick},
        {"MnSelectBitRate", "新ビットレート選択", &MnSelectBitRateClick},
        {"MnBootAreaInfo", "ブートモード領域情報問い合わせ", &MnBootAreaInfoClick},
        {"MnUserAreaInfo", "ユーザ領域情報問い合わせ", &MnUserAreaInfoClick},
        {"MnDataAreaChk", "データ領域有無問い合わせ", &MnDataAreaChkClick},
        {"MnDataAreaInfo", "データ領域情報問い合わせ", &MnDataAreaInfoClick},
        {"MnEraseBlockInfo", "消去ブロック情報問い合わせ", &MnEraseBlockInfoClick},
        {"MnWriteSizeinfo", "書き込みサイズ問い合わせ", &MnWriteSizeinfoClick},
        {"MnEraseStatusSet", "書き込み消去ステータス遷移", &MnEraseStatusSetClick},
    };
    for (const auto& s : steps) RunMaintenanceCommand(w, s.item, s.caption, s.command);
}
