#include "BootConnect.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "BootLink.h"
#include "BootTimings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The RX231 runs its boot program from its own clock: the input clock field is
// sent as 0 and the ratios as 2 and 1, whatever the settings hold.
constexpr uint8_t Rx231Ratio1 = 2;
constexpr uint8_t Rx231Ratio2 = 1;
} // namespace

uint16_t BootFrequencyValue(float mhz) {
    // The setting is a number of MHz with two decimals, kept as a float: the
    // nearest 0.01 MHz is the number meant. (Truncating the float's product
    // would send 4.20 MHz as 419 and 8.40 as 839: one in fourteen values,
    // one step low.) 16 bits can carry no more than 655.35 MHz.
    const double v = std::round(double(mhz) * 100.0);
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return uint16_t(v);
}

uint16_t BootBitRateValue(int32_t bitsPerSecond) {
    // 16 bits in units of 100 bit/s: never wrapped into a rate nobody asked for.
    if (bitsPerSecond <= 0) return 0;
    return uint16_t(std::min<int32_t>(bitsPerSecond / 100, 65535));
}

std::string BootFormatMHz(float mhz) {
    // "#,##0.00" for any value the setting can hold, absurd ones included.
    if (std::isnan(mhz)) return "NAN";
    if (std::isinf(mhz)) return mhz < 0 ? "-INF" : "INF";
    // Whole hundredths, rounded half away from zero; a float's integer part
    // has at most 39 digits, and %.0f of a whole double writes it exactly.
    const double cents = std::round(double(mhz) * 100.0);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(cents));
    std::string whole = digits;
    if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
    const std::string fraction = whole.substr(whole.size() - 2);
    whole.resize(whole.size() - 2);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(size_t(i), ",");
    return (cents < 0 ? "-" : "") + whole + "." + fraction;
}

int BootMatchBitRate(TFlashWrRXCont& c) {
    c.Pause(BootMatchSettleMs);
    const uint8_t zero = BootCmd::MatchZero;
    for (int i = 0; i < BootMatchAttempts; ++i) {
        // Earlier answers must stay in the ring: no flush here.
        c.SendBytes(&zero, 1, false);
        c.Pause(BootMatchIntervalMs);
        c.clock.ProcessMessages();
        if (c.RxAvailable() >= 1) break;
    }
    if (c.RxAvailable() < 1 || c.RxPeek(0) != BootReply::MatchZero) return 0;
    BootSendFrame(c, BootSingleFrame(BootCmd::MatchEnd));
    if (!BootWaitBytes(c, BootReplyTimeoutMs, 1)) return 0;
    return c.RxReadByte() == BootReply::MatchDone ? 1 : 0;
}

int BootConnect(TFlashWrRXCont& c) {
    const bool rx231 = c.Settings.fCPUType == CpuRX231;
    if (!BootMatchBitRate(c)) {
        c.AddTrace("NG: ビットレート合わせ込み", false);
        return 0;
    }
    if (!BootSelectDevice(c, c.DeviceCode)) {
        c.AddTrace("NG: デバイス選択", false);
        return 0;
    }
    if (!rx231) {
        int length = 0;
        // A reply without any mode byte names no mode to select.
        if (!BootClockModeInquiry(c, c.ReplyBuffer, length) || length < 4) return 0;
        if (!BootSelectClockMode(c, c.ReplyBuffer[2])) {
            c.AddTrace("NG: クロックモード選択", false);
            return 0;
        }
    }

    const uint16_t bitRate100 = BootBitRateValue(c.Settings.BPSspeed);
    int result;
    if (rx231) {
        c.Settings.teibai1 = Rx231Ratio1;
        c.Settings.teibai2 = Rx231Ratio2;
        result = BootSelectBitRate(c, bitRate100, 0, Rx231Ratio1, Rx231Ratio2);
    } else {
        result = BootSelectBitRate(c, bitRate100, BootFrequencyValue(c.Settings.freq), c.Settings.teibai1,
                                   c.Settings.teibai2);
    }
    c.AddTrace("SPEED :" + std::to_string(uint32_t(bitRate100) * 100u), false);
    c.AddTrace("FREQ :" + BootFormatMHz(c.Settings.freq) + "MHz", false);
    c.AddTrace("逓倍比１ :" + std::to_string(c.Settings.teibai1), false);
    c.AddTrace("逓倍比２ :" + std::to_string(c.Settings.teibai2), false);
    // A stop that ended the wait says so itself.
    if (!result && !(c.Stop && c.Stop->StopNow())) c.AddTrace("NG: 新ビットレート選択", true);
    return result;
}
