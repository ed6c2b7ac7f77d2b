// The numbers a person can give the tool (the settings dialog's numeric
// fields, the command line's options) and the values each one takes: one
// table that every entry point asks, so that no typed or given number can
// wrap, overflow, or reach a device as something else than was meant.
#pragma once

#include "ProgSettings.h"

#include <cstdint>
#include <span>
#include <string>

enum class TNumberSetting { Freq, Teibai1, Teibai2, BPSspeed, ResWaitTime };

struct TNumberRange {
    TNumberSetting setting;
    const char* option; // the command line's option, without "--"
    const char* unit;   // as the dialog shows it after the number ("MHz", "bps", "ms"; "" for none)
    const char* what;   // the setting in the command line's words
    int decimals;       // kept decimals: 2 for the frequency; 0 = truncated toward zero to a whole number
    double min;
    double max;
    std::span<const int32_t> only; // when not empty: the only values taken (min and max are its ends)
};

// The whole table, in the dialog's order of fields.
std::span<const TNumberRange> NumberRanges();
const TNumberRange& NumberRangeOf(TNumberSetting setting);

// The value the setting keeps for a number, in its own unit: the frequency
// rounded to 0.01 MHz, the others truncated toward zero (4.9 keeps 4, as
// the settings dialog always stored it). Meaningful only for a number in
// range.
double NumberKept(TNumberSetting setting, double value);

// True when the setting takes the number: finite, not negative (no setting
// takes a sign), and what it keeps lies in the range (and in the list, where
// there is one). -0.5 is refused as a wait although it would keep 0.
bool NumberInRange(TNumberSetting setting, double value);

// Reads a number as a person types or gives it: an optional sign (so that
// "-1" is refused with the setting's range, not as no number), digits with
// one decimal point ("." or ",", the comma of a decimal keyboard), blanks
// around it (a pasted value). No locale is involved. A number too large for
// a double reads as infinite (and so is out of every range). False for
// anything else: empty text, "12abc", an exponent form ("1e1"), "nan",
// "inf", "0x10".
bool ReadNumberText(const std::string& text, double& value);

// The range as the settings dialog states it after "範囲外です":
// "（4.00～20.00MHz）", "（1～8）", "（9600/19200/38400/115200bps）", "（0～60000ms）".
std::string NumberRangeTextJa(TNumberSetting setting);

// The command line's refusal of a value: "--freq must be a number from 4.00
// to 20.00 (input clock in MHz)", "--bps must be 9600, 19200, 38400 or
// 115200 (boot-mode bit rate in bit/s)".
std::string NumberOptionRefusal(TNumberSetting setting);

// What an option's --help says of its values: "4.00 to 20.00", "9600,
// 19200, 38400 or 115200".
std::string NumberOptionValues(TNumberSetting setting);

// Stores a number the setting takes, as NumberKept keeps it; false (and
// nothing stored) for a number out of range.
bool StoreNumberSetting(TNumberSetting setting, double value, TMainState& state);
// The setting's current value (as the settings dialog fills its field).
double NumberSettingOf(TNumberSetting setting, const TMainState& state);
