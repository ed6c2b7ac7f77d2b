/*
 * Runs boot-program commands from menu items and writes the outcome to the window's log. A handler
 * for a single command calls it on w.Cont and hands the result to Report; inquiries go through
 * InquiryItem, which also has a decoder turn the reply into log lines. The reply decoders look
 * only at the bytes they are given and test them with ReplyData::Has, so a short or inconsistent
 * reply yields fewer lines. MnBitRateClick opens the port and matches the rate; the other single
 * commands use the port as they find it.
 */
#include "BootMenu.h"

#include "BootCommands.h"
#include "BootConnect.h"
#include "BootFrames.h"
#include "BootTimings.h"

#include <array>

namespace {
// The menu's bit-rate matching always works at this rate.
constexpr int32_t MenuMatchBitRate = 19200;
// Where the menu's memory read and lock-bit items look.
constexpr uint32_t MenuMemoryReadAddress = 0xFFFA0000u;
// With code, four size bytes and SUM the reply takes 262 bytes of ReplyBuffer.
constexpr uint32_t MenuMemoryReadSize = 256;
constexpr uint8_t MenuMemoryReadArea = 0x01;
// Only the low three bytes, FE FF FF, go into the lock-bit frames.
constexpr uint32_t MenuLockBitAddress = 0xFFFEFFFFu;
// The device code the menu selects, whatever CPU type is set.
constexpr const char* MenuDeviceCode = "8a02";
// A fixed mode: the answer to the menu's clock mode inquiry is shown but not used for the
// selection.
constexpr uint8_t MenuClockMode = 0;

// The data bytes of a reply: after code and size, before the SUM.
struct ReplyData {
    // Points into the caller's reply, so that buffer must outlive this object.
    const uint8_t* p;
    int n;
    // A 7-byte reply has 4 data bytes. A length below 3 counts as no data, so Has then refuses a
    // read of even one byte.
    ReplyData(const uint8_t* reply, int length) : p(reply + 2), n(length >= 3 ? length - 3 : 0) {}
    // To be asked before p is read: with n = 9, Has(1, 8) holds and Has(2, 8) does not.
    bool Has(int at, int count) const { return at >= 0 && count >= 0 && at + count <= n; }
};

// Each byte as the character with the same code.
std::string AsCharacters(const uint8_t* p, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            s += char(b);
        } else {
            // A byte from 0x80 up becomes two bytes of UTF-8, since it would not be a valid
            // character alone: 0xE9 gives C3 A9.
            s += char(0xC0 | (b >> 6));
            s += char(0x80 | (b & 0x3F));
        }
    }
    return s;
}

std::string Num(unsigned v) { return std::to_string(v); }

void Report(TMainWindowCore& w, int result, const std::string& okLine, const std::vector<std::string>& details = {}) {
    if (!result) {
        // okLine has to begin with the two characters "OK", which are swapped for "NG": "OK: 消去選択"
        // becomes "NG: 消去選択". The details are dropped on a failure.
        w.AddLog("NG" + okLine.substr(2), true);
        return;
    }
    w.AddLog(okLine, false);
    for (const auto& line : details) w.AddLog(line, false);
}

using InquiryFn = int (*)(TFlashWrRXCont&, std::span<uint8_t>, int&);
using DecodeFn = std::vector<std::string> (*)(const uint8_t*, int);

void InquiryItem(TMainWindowCore& w, InquiryFn inquiry, const std::string& okLine, DecodeFn decode) {
    // Large enough for whatever a one-byte size can announce (255 + 3), so a reply is not refused
    // for its length.
    std::array<uint8_t, BootMaxReplyLength> reply{};
    int length = 0;
    const int result = inquiry(w.Cont, reply, length);
    // After a failure the length may still be 0 or the bytes may have a wrong SUM, so decoding
    // waits for success. A null decode logs the title alone.
    Report(w, result, okLine, result && decode ? decode(reply.data(), length) : std::vector<std::string>{});
}
} // namespace

std::string BootFormatFrequency(uint16_t value100) {
    // 1234 gives "12.34". Below 1 MHz there is no leading zero: 50 gives ".50" and 0 gives ".00".
    const unsigned whole = value100 / 100u, frac = value100 % 100u;
    std::string s = whole ? std::to_string(whole) : std::string();
    return s + "." + char('0' + frac / 10) + char('0' + frac % 10);
}

std::vector<std::string> BootDecodeSupportedDevices(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    if (!d.Has(0, 1)) return lines;
    const int count = d.p[0];
    lines.push_back("デバイス数: " + Num(count));
    int at = 1;
    // As many records as the count states and the reply holds.
    for (int r = 0; r < count; ++r) {
        // Five bytes are the character count and the four-byte device code. An incomplete record
        // ends the list, and the lines before it are kept.
        if (!d.Has(at, 5)) break;
        const int chars = d.p[at];
        // The count covers code and name together: 10 means a 6-character name and a record of 11
        // bytes, so at goes from 1 to 12. A count below 4 is taken as an empty name.
        const int nameLength = chars > 4 ? chars - 4 : 0;
        if (!d.Has(at + 5, nameLength)) break;
        lines.push_back("文字数: " + Num(unsigned(chars)));
        lines.push_back("デバイスコード: " + AsCharacters(d.p + at + 1, 4));
        lines.push_back("品名: " + AsCharacters(d.p + at + 5, nameLength));
        at += 5 + nameLength;
    }
    return lines;
}

std::vector<std::string> BootDecodeClockModes(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    if (!d.Has(0, 1)) return {};
    // Only the first data byte is shown, the same one BootConnect passes to BootSelectClockMode.
    return {"クロックモード: " + Num(d.p[0])};
}

std::vector<std::string> BootDecodeRatios(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    if (!d.Has(0, 1)) return lines;
    const int clocks = d.p[0];
    lines.push_back("クロック数: " + Num(unsigned(clocks)));
    int at = 1;
    for (int k = 0; k < clocks && d.Has(at, 1); ++k) {
        // The lists can differ in length, so at steps over every byte read to find the next count:
        // 02 03 01 02 04 01 02 is one clock with ratios 1, 2 and 4 and a second with ratio 2.
        const int ratios = d.p[at++];
        lines.push_back("逓倍比種類: " + Num(unsigned(ratios)));
        for (int m = 0; m < ratios && d.Has(at, 1); ++m) lines.push_back("逓倍比: " + Num(d.p[at++]));
    }
    return lines;
}

std::vector<std::string> BootDecodeFrequencies(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    if (!d.Has(0, 1)) return lines;
    const int clocks = d.p[0];
    lines.push_back("クロック数: " + Num(unsigned(clocks)));
    // Four bytes per clock, lowest then highest frequency in 0.01 MHz: 00 64 04 B0 reads as 1.00
    // and 12.00.
    for (int k = 0, at = 1; k < clocks && d.Has(at, 4); ++k, at += 4) {
        lines.push_back("最小周波数: " + BootFormatFrequency(BootBigEndian16(d.p + at)) + "MHz");
        lines.push_back("最大周波数: " + BootFormatFrequency(BootBigEndian16(d.p + at + 2)) + "MHz");
    }
    return lines;
}

std::vector<std::string> BootDecodeAreas(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    if (!d.Has(0, 1)) return lines;
    const int areas = d.p[0];
    lines.push_back("領域数: " + Num(unsigned(areas)));
    // A record is a first and a last address of four bytes each. A reply has at most 255 data
    // bytes, so no more than 31 records fit after the count, whatever it states.
    for (int n = 1, at = 1; n <= areas && d.Has(at, 8); ++n, at += 8) {
        lines.push_back(Num(unsigned(n)) + "--------------------------");
        lines.push_back("領域先頭アドレス: 0x" + BootHex(BootBigEndian32(d.p + at), 8));
        lines.push_back("領域最終アドレス: 0x" + BootHex(BootBigEndian32(d.p + at + 4), 8));
    }
    return lines;
}

std::vector<std::string> BootDecodeDataArea(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    if (!d.Has(0, 1)) return lines;
    lines.push_back("領域数: " + Num(d.p[0]));
    // Only the first area's addresses are shown, even for a higher count; with fewer than nine
    // data bytes the count stands alone.
    if (d.Has(1, 8)) {
        lines.push_back("データ領域先頭アドレス: 0x" + BootHex(BootBigEndian32(d.p + 1), 8));
        lines.push_back("データ領域最終アドレス: 0x" + BootHex(BootBigEndian32(d.p + 5), 8));
    }
    return lines;
}

std::vector<std::string> BootDecodeProgramSize(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    if (!d.Has(0, 2)) return {};
    // The size is a two-byte number: 01 00 reads as 256.
    return {"書き込みサイズ: " + Num(BootBigEndian16(d.p))};
}

std::vector<std::string> BootDecodeDataAreaAvailability(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    if (!d.Has(0, 1)) return {};
    // Any value other than 0x21 is reported as no data area.
    return {d.p[0] == BootReply::DataAreaPresent ? "データ領域あり" : "データ領域なし"};
}

std::vector<std::string> BootDecodeStatus(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    std::vector<std::string> lines;
    // The two bytes are tested separately, so a reply with one data byte still shows its status.
    if (d.Has(0, 1)) lines.push_back(std::string("ステータス: ") + BootStatusText(d.p[0]));
    if (d.Has(1, 1)) lines.push_back(std::string("エラー: ") + BootErrorText(d.p[1]));
    return lines;
}

std::vector<std::string> BootDecodeSum(const uint8_t* reply, int length) {
    const ReplyData d(reply, length);
    // A reply with fewer than four data bytes gives no line instead of a partial number.
    if (!d.Has(0, 4)) return {};
    return {"サムチェック: 0x" + BootHex(BootBigEndian32(d.p), 8)};
}

std::vector<std::string> BootDecodeLockBit(uint8_t status) {
    // Bit 6 alone decides the text, while the whole byte is logged in decimal: 0x40 shows as 64
    // and unlocked.
    return {"ステータス: " + Num(status), status & BootReply::LockBitUnlocked ? "アンロック状態" : "ロック状態"};
}

void MnBitRateClick(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    // BootMatchBitRate works on the port as it finds it, so rate and port are set up before the
    // call.
    c.ApplyBitRate(MenuMatchBitRate);
    const int32_t port = w.State.Settings.Port == 0 ? 1 : w.State.Settings.Port; // 0 is taken as COM1
    c.OpenPort(port);
    // The matching does not flush while it sends its zeros and takes a waiting byte for the
    // answer, so leftovers must be gone before it starts.
    c.RxFlush();
    Report(w, BootMatchBitRate(c), "OK: ビットレート合わせ込み");
}

void MnSupportDeviceClick(TMainWindowCore& w) {
    InquiryItem(w, BootSupportedDeviceInquiry, "OK: サポートデバイス問い合わせ ", BootDecodeSupportedDevices);
}

void MnDeviceSelectClick(TMainWindowCore& w) {
    Report(w, BootSelectDevice(w.Cont, MenuDeviceCode), "OK: デバイス選択");
}

void MnClockInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootClockModeInquiry, "OK: クロックモード問い合わせ ", BootDecodeClockModes);
}

void MnSelectClockModeClick(TMainWindowCore& w) {
    Report(w, BootSelectClockMode(w.Cont, MenuClockMode), "OK: クロックモード選択");
}

void MnTeibaiInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootRatioInquiry, "OK: 逓倍比問い合わせ", BootDecodeRatios);
}

void MnGetClockInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootFrequencyInquiry, "OK: 動作周波数問い合わせ", BootDecodeFrequencies);
}

void MnBootAreaInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootUserBootAreaInquiry, "OK: ユーザブート領域情報問い合わせ", BootDecodeAreas);
}

void MnUserAreaInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootUserAreaInquiry, "OK: ユーザ領域情報問い合わせ ユーザ領域の個数", BootDecodeAreas);
}

void MnEraseBlockInfoClick(TMainWindowCore& w) {
    // There is no inquiry of its own: the user area's areas are shown under
    // this item's title.
    InquiryItem(w, BootUserAreaInquiry, "OK: 消去ブロック情報問い合わせ", BootDecodeAreas);
}

void MnWriteSizeinfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootProgramSizeInquiry, "OK: // 書き込みサイズ問い合わせ", BootDecodeProgramSize);
}

void MnDataAreaChkClick(TMainWindowCore& w) {
    InquiryItem(w, BootDataAreaAvailabilityInquiry, "OK: データ領域有無問い合わせ", BootDecodeDataAreaAvailability);
}

void MnDataAreaInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootDataAreaInquiry, "OK: データ領域情報問い合わせ", BootDecodeDataArea);
}

void MnSelectBitRateClick(TMainWindowCore& w) {
    const TProgSettings& s = w.State.Settings;
    // The settings go out as they stand, without the zero frequency and fixed ratios BootConnect
    // uses for an RX231. 19200 bit/s is sent as 192 and 12.00 MHz as 1200.
    Report(w, BootSelectBitRate(w.Cont, BootBitRateValue(s.BPSspeed), BootFrequencyValue(s.freq), s.teibai1, s.teibai2),
           "OK: 新ビットレート選択");
}

void MnEraseStatusSetClick(TMainWindowCore& w) {
    uint8_t status = 0;
    // The byte the boot program answered is not shown; only the result reaches the log.
    Report(w, BootStateTransition(w.Cont, status), "OK: 書き込み消去ステータス遷移");
}

void MnBootProgInfoClick(TMainWindowCore& w) {
    InquiryItem(w, BootStatusInquiry, "OK: ブートプログラムステータス問い合わせ", BootDecodeStatus);
}

void MnRX210_IDCheckClick(TMainWindowCore& w) {
    std::array<uint8_t, BootIdCodeSize> code;
    // The code is fixed at sixteen 0xFF bytes; no setting is read for it.
    code.fill(0xFF);
    Report(w, BootCheckIdCode(w.Cont, code), "OK: ID コードチェック");
}

void MnSelUserBootAreaClick(TMainWindowCore& w) {
    Report(w, BootSelectUserBootProgramming(w.Cont), "OK: ユーザブート領域書き込み選択");
}

void MnSelUSerAreaClick(TMainWindowCore& w) {
    Report(w, BootSelectUserProgramming(w.Cont), "OK: ユーザ領域書き込み選択");
}

void MnWrite256BytesClick(TMainWindowCore& w) {
    // The end address carries no data, so the null pointer is not read. Another address here would
    // need 256 bytes to go with it.
    Report(w, BootProgram256(w.Cont, BootEndAddress, nullptr), "OK: 256バイト書き込み");
}

void MnSelEraseClick(TMainWindowCore& w) { Report(w, BootSelectErase(w.Cont), "OK: 消去選択"); }

// Block 0xFF closes an erase by block, so this item names no block to be erased.
void MnBlockEraseClick(TMainWindowCore& w) { Report(w, BootEraseBlock(w.Cont, BootEndBlock), "OK: ブロック消去"); }

void MnMemReadClick(TMainWindowCore& w) {
    // Needed by the call but not used afterwards: the data read stays in w.Cont.ReplyBuffer and
    // the log gets the result only.
    int length = 0;
    // fCpuProg is passed as `alternate`, so a non-zero value sends command byte 0xFF.
    Report(w,
           BootReadMemory(w.Cont, MenuMemoryReadArea, MenuMemoryReadAddress, w.State.Loose.fCpuProg, length,
                          MenuMemoryReadSize),
           "OK: メモリリード");
}

void MnUserBootSumCheckClick(TMainWindowCore& w) {
    InquiryItem(w, BootUserBootSumCheck, "OK: ユーザブート領域サムチェック", BootDecodeSum);
}

void MnUserAreaSumCheckClick(TMainWindowCore& w) {
    InquiryItem(w, BootUserAreaSumCheck, "OK: ユーザ領域サムチェック", BootDecodeSum);
}

void MnDataSumCheckClick(TMainWindowCore& w) {
    InquiryItem(w, BootDataAreaSumCheck, "OK: データ領域チェックサム", BootDecodeSum);
}

void MnUserBootBlankCheckClick(TMainWindowCore& w) {
    Report(w, BootUserBootBlankCheck(w.Cont), "OK: ユーザブート領域ブランクチェック");
}

void MnUserAreaBlankCheckClick(TMainWindowCore& w) {
    Report(w, BootUserAreaBlankCheck(w.Cont), "OK: ユーザ領域ブランクチェック");
}

void MnReadLockBitStatusClick(TMainWindowCore& w) {
    uint8_t status = 0;
    const int result = BootReadLockBit(w.Cont, MenuLockBitAddress, status);
    // On a failure status can hold an error code, which must not be read as a lock state: 0x53 has
    // bit 6 set and would show as unlocked.
    Report(w, result, "OK: リードロックビットステータス",
           result ? BootDecodeLockBit(status) : std::vector<std::string>{});
}

void MnProgLockBitClick(TMainWindowCore& w) {
    // The address is that of the status item, so that item reads back the block addressed here.
    Report(w, BootProgramLockBit(w.Cont, MenuLockBitAddress), "OK: ロックビットプログラム");
}

void MnEnLockBitClick(TMainWindowCore& w) { Report(w, BootEnableLockBit(w.Cont), "OK: ロックビット有効"); }

void MnDisaLockBitClick(TMainWindowCore& w) { Report(w, BootDisableLockBit(w.Cont), "OK: ロックビット無効"); }

// Runs the connection and inquiry items in one go, carrying on when a step fails, as the handlers
// return nothing and log their own OK or NG. Matching goes first because it opens the port. The
// selections then follow the waiting states listed in BootStatusText: device, clock mode, bit
// rate, and last the transition to the programming and erasure state.
void MnCmdCheckClick(TMainWindowCore& w) {
    MnBitRateClick(w);
    MnSupportDeviceClick(w);
    MnDeviceSelectClick(w);
    MnClockInfoClick(w);
    MnSelectClockModeClick(w);
    MnTeibaiInfoClick(w);
    MnGetClockInfoClick(w);
    MnSelectBitRateClick(w);
    MnBootAreaInfoClick(w);
    MnUserAreaInfoClick(w);
    MnDataAreaChkClick(w);
    MnDataAreaInfoClick(w);
    MnEraseBlockInfoClick(w);
    MnWriteSizeinfoClick(w);
    MnEraseStatusSetClick(w);
}
