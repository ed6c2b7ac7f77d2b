#include "SettingRanges.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
// The boot-mode bit rates the tool can use. The boot program answers the
// new bit rate's confirmation at the rate it was asked for, and the tool
// never changes its own port's rate in between, so the rate must be one the
// port runs at: the tool's bit-rate table. An update opens the port at
// 19200 bit/s for the boot connection, so an update itself needs 19200; the
// other rates serve the boot-mode command menu, which talks at whatever rate
// the port was set to. 57600 is no rate of the port's table.
constexpr int32_t kBootBitRates[] = {9600, 19200, 38400, 115200};

const TNumberRange kRanges[] = {
    // The input (crystal) clock of the target, sent as 16 bits in units of
    // 0.01 MHz (0.00 to 655.35), so two decimals is all a device can hear.
    // Only the RX630 and RX63T boot programs use it (an RX231 is sent 0
    // whatever the setting holds): their main clock takes a crystal or an
    // external clock of 4 to 20 MHz, and a boot program refuses what it
    // cannot run from with its input frequency error (0x25). 0 would be no
    // clock at all.
    {TNumberSetting::Freq, "freq", "MHz", "input clock in MHz", 2, 4.0, 20.0, {}},
    // Multiplication ratios of the system and the peripheral clock, one byte
    // each on the wire. The RX600 boot programs offer x1, x2, x4 and x8
    // (their ratio inquiry) and refuse another value with their ratio error
    // (0x26), a product beyond their clocks' maximum with their operating
    // frequency error (0x27); a ratio of 0 or beyond x8 is never a clock. An
    // RX231 is sent 2 and 1 whatever the settings hold.
    {TNumberSetting::Teibai1, "teibai1", "", "multiplication ratio 1", 0, 1.0, 8.0, {}},
    {TNumberSetting::Teibai2, "teibai2", "", "multiplication ratio 2", 0, 1.0, 8.0, {}},
    // Sent in units of 100 bit/s in 16 bits; the list above is all a run can use.
    {TNumberSetting::BPSspeed, "bps", "bps", "boot-mode bit rate in bit/s", 0, 9600.0, 115200.0, kBootBitRates},
    // The wait after the reader/writer or its microcontroller was told to
    // restart (default 1000 ms). A restart takes about a second; a minute is
    // far beyond any, while a mistyped wait of hours would hold the port and
    // the production line. Not negative: a wait cannot be.
    {TNumberSetting::ResWaitTime, "res-wait", "ms", "milliseconds", 0, 0.0, 60000.0, {}},
};

// "4.00", "1", "60000": a bound of the table in the setting's decimals
// (written out by hand: the C library's would follow the locale).
std::string Text(double value, int decimals) {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const long long scaled = std::llround(value * double(scale));
    std::string text = std::to_string(scaled / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(scaled % scale);
        text += "." + std::string(size_t(decimals) - fraction.size(), '0') + fraction;
    }
    return text;
}

std::string ListText(const TNumberRange& r, const char* separator, const char* lastSeparator) {
    std::string text;
    for (size_t i = 0; i < r.only.size(); ++i) {
        if (i > 0) text += i + 1 == r.only.size() ? lastSeparator : separator;
        text += std::to_string(r.only[i]);
    }
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::span<const TNumberRange> NumberRanges() { return kRanges; }

const TNumberRange& NumberRangeOf(TNumberSetting setting) {
    for (const TNumberRange& r : kRanges)
        if (r.setting == setting) return r;
    throw std::logic_error("no range for a setting");
}

double NumberKept(TNumberSetting setting, double value) {
    const TNumberRange& r = NumberRangeOf(setting);
    if (r.decimals == 0) return std::trunc(value);
    const double scale = std::pow(10.0, r.decimals);
    return std::round(value * scale) / scale;
}

bool NumberInRange(TNumberSetting setting, double value) {
    const TNumberRange& r = NumberRangeOf(setting);
    if (!std::isfinite(value) || value < 0) return false;
    const double kept = NumberKept(setting, value);
    if (kept < r.min || kept > r.max) return false;
    if (r.only.empty()) return true;
    for (int32_t v : r.only)
        if (kept == double(v)) return true;
    return false;
}

bool ReadNumberText(const std::string& text, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    std::string t = text.substr(b, e - b);
    // The shape first: from_chars alone would also take "inf", "nan" and hex.
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    const size_t mantissaFrom = i;
    // Where the first digit that is not 0 stands, in powers of ten: 1 for
    // "5", 3 for "123.4", -1 for "0.05".
    long magnitude = 0;
    bool nonZero = false;
    size_t digits = 0;
    for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
        if (t[i] != '0') nonZero = true;
        if (nonZero) ++magnitude;
    }
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        t[i++] = '.'; // the comma of a decimal keyboard, as the settings dialog always took it
        for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
            if (!nonZero && t[i] == '0') --magnitude;
            if (t[i] != '0') nonZero = true;
        }
    }
    if (digits == 0) return false;
    // No exponent: "1e1" is no way to write 10 in a settings field, and a
    // stray "e" would otherwise turn a typing slip into another number.
    if (i != t.size()) return false;
    double v = 0;
    const auto [end, error] = std::from_chars(t.data() + mantissaFrom, t.data() + t.size(), v);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double: what matters is only whether it is huge or tiny.
        v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != t.data() + t.size()) {
        return false;
    }
    value = negative ? -v : v;
    return true;
}

std::string NumberRangeTextJa(TNumberSetting setting) {
    const TNumberRange& r = NumberRangeOf(setting);
    const std::string values =
        r.only.empty() ? Text(r.min, r.decimals) + "～" + Text(r.max, r.decimals) : ListText(r, "/", "/");
    return "（" + values + r.unit + "）";
}

std::string NumberOptionValues(TNumberSetting setting) {
    const TNumberRange& r = NumberRangeOf(setting);
    if (!r.only.empty()) return ListText(r, ", ", " or ");
    return Text(r.min, r.decimals) + " to " + Text(r.max, r.decimals);
}

std::string NumberOptionRefusal(TNumberSetting setting) {
    const TNumberRange& r = NumberRangeOf(setting);
    const std::string values =
        r.only.empty() ? "a number from " + NumberOptionValues(setting) : NumberOptionValues(setting);
    return std::string("--") + r.option + " must be " + values + " (" + r.what + ")";
}

bool StoreNumberSetting(TNumberSetting setting, double value, TMainState& state) {
    if (!NumberInRange(setting, value)) return false;
    const double kept = NumberKept(setting, value);
    switch (setting) {
    case TNumberSetting::Freq: state.Settings.freq = float(kept); break;
    case TNumberSetting::Teibai1: state.Settings.teibai1 = uint8_t(kept); break;
    case TNumberSetting::Teibai2: state.Settings.teibai2 = uint8_t(kept); break;
    case TNumberSetting::BPSspeed: state.Settings.BPSspeed = int32_t(kept); break;
    case TNumberSetting::ResWaitTime: state.Loose.ResWaitTime = int32_t(kept); break;
    }
    return true;
}

double NumberSettingOf(TNumberSetting setting, const TMainState& state) {
    switch (setting) {
    case TNumberSetting::Freq: return state.Settings.freq;
    case TNumberSetting::Teibai1: return state.Settings.teibai1;
    case TNumberSetting::Teibai2: return state.Settings.teibai2;
    case TNumberSetting::BPSspeed: return state.Settings.BPSspeed;
    case TNumberSetting::ResWaitTime: return state.Loose.ResWaitTime;
    }
    return 0;
}
