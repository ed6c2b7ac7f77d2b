/*
 * Translates between the main window's settings and the plain values the settings dialog holds, in
 * both directions. ConfigDialogFieldsOf fills the fields, ConfigNumberProblem judges a typed
 * number, and TakeConfigDialogFields writes the fields back. The CPU type goes through a pair of
 * index mappings, while the speed and ROM size indexes are copied unchanged. Nothing is remembered
 * between calls.
 */
#include "ConfigDialogLogic.h"

#include <cmath>

namespace {
const char* const kCpuItems[CpuListCount] = {"RX630", "RX63T", "RX231"};
const char* const kProgSpeedItems[ProgSpeedCount] = {"9600bps", "19.2kbps", "38.4kbps", "56.7kbps",
                                                     "115.2kbps"};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

const char* CpuListItem(int index) {
    return index >= 0 && index < CpuListCount ? kCpuItems[index] : nullptr;
}

const char* ProgSpeedItem(int index) {
    return index >= 0 && index < ProgSpeedCount ? kProgSpeedItems[index] : nullptr;
}

int CpuListIndexOf(int32_t cpuType) {
    if (cpuType == CpuRX630) return 0;
    if (cpuType == CpuRX63T) return 1;
    // A type that is not listed shows as RX231, so taking the fields back stores CpuRX231 in its
    // place.
    return 2;
}

int32_t CpuTypeOfListIndex(int index) {
    if (index == 0) return CpuRX630;
    if (index == 1) return CpuRX63T;
    return CpuRX231;
}

std::string ConfigNumberProblem(TNumberSetting field, double value) {
    // NaN is tested first so that a field without a number gets its own message instead of a range
    // text.
    if (std::isnan(value)) return "数値を入力してください";
    if (NumberInRange(field, value)) return {};
    return "範囲外です" + NumberRangeTextJa(field);
}

int ListIndexOfText(const std::vector<std::string>& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() != text.size()) continue;
        bool same = true;
        // The sizes are equal here, so text[k] stays in bounds. Lower changes only A to Z, so the
        // bytes of a multi-byte character must match exactly.
        for (size_t k = 0; k < item.size() && same; ++k)
            same = Lower(item[k]) == Lower(text[k]);
        if (same) return int(i);
    }
    return -1;
}

TConfigDialogFields ConfigDialogFieldsOf(const TMainState& state) {
    const TProgSettings& s = state.Settings;
    const TLooseSettings& l = state.Loose;
    TConfigDialogFields f;
    f.progSpeedIndex = s.BpsMode;
    f.dispDebugInfo = l.fDispDebugInfo != 0;
    f.dispTxInfo = l.fDispTxInfo != 0;
    f.dispRecInfo = l.fDispRecInfo != 0;
    f.freq = s.freq;
    f.teibai1 = s.teibai1;
    f.teibai2 = s.teibai2;
    f.speed = s.BPSspeed;
    f.resTime = l.ResWaitTime;
    f.init = l.fInit != 0;
    f.initScanMode = l.fInitScanMode != 0;
    f.cpuIndex = CpuListIndexOf(s.fCPUType);
    f.romSizeIndex = s.fROMSize;
    return f;
}

void TakeConfigDialogFields(const TConfigDialogFields& f, TMainState& state) {
    TProgSettings& s = state.Settings;
    TLooseSettings& l = state.Loose;
    s.BpsMode = f.progSpeedIndex;
    l.fDispDebugInfo = f.dispDebugInfo ? 1 : 0;
    l.fDispTxInfo = f.dispTxInfo ? 1 : 0;
    l.fDispRecInfo = f.dispRecInfo ? 1 : 0;
    // Each number is stored by its own call, so one that is refused does not hold back the others.
    StoreNumberSetting(TNumberSetting::Freq, f.freq, state);
    StoreNumberSetting(TNumberSetting::Teibai1, f.teibai1, state);
    StoreNumberSetting(TNumberSetting::Teibai2, f.teibai2, state);
    StoreNumberSetting(TNumberSetting::BPSspeed, f.speed, state);
    StoreNumberSetting(TNumberSetting::ResWaitTime, f.resTime, state);
    l.fInit = f.init ? 1 : 0;
    l.fInitScanMode = f.initScanMode ? 1 : 0;
    s.fCPUType = CpuTypeOfListIndex(f.cpuIndex);
    s.fROMSize = f.romSizeIndex;
}
