#include "ConfigDialogLogic.h"

#include <cmath>
#include <limits>

namespace {
const char* const kCpuItems[CpuListCount] = {"RX630", "RX63T", "RX231"};
const char* const kProgSpeedItems[ProgSpeedCount] = {"9600bps", "19.2kbps", "38.4kbps", "56.7kbps",
                                                     "115.2kbps"};

int64_t Truncated(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (t < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(t);
}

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
    return 2;
}

int32_t CpuTypeOfListIndex(int index) {
    if (index == 0) return CpuRX630;
    if (index == 1) return CpuRX63T;
    return CpuRX231;
}

uint8_t NumberToByte(double value) {
    return static_cast<uint8_t>(static_cast<uint64_t>(Truncated(value)) & 0xFFu);
}

int32_t NumberToInt32(double value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Truncated(value)) & 0xFFFFFFFFu));
}

std::string ConfigNumberProblem(TConfigNumberField field, double value) {
    if (std::isnan(value)) return "数値を入力してください";
    switch (field) {
    case TConfigNumberField::Freq:
        if (std::fabs(value) > double(std::numeric_limits<float>::max())) return "範囲外です（±3.4e38まで）";
        return {};
    case TConfigNumberField::Teibai1:
    case TConfigNumberField::Teibai2: {
        const double t = std::trunc(value);
        if (t < 0 || t > 255) return "範囲外です（0～255）";
        return {};
    }
    case TConfigNumberField::Speed:
    case TConfigNumberField::ResTime: {
        const double t = std::trunc(value);
        if (t < double(std::numeric_limits<int32_t>::min()) || t > double(std::numeric_limits<int32_t>::max()))
            return "範囲外です（-2147483648～2147483647）";
        return {};
    }
    }
    return {};
}

int ListIndexOfText(const std::vector<std::string>& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.size() != text.size()) continue;
        bool same = true;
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
    s.freq = static_cast<float>(f.freq);
    s.teibai1 = NumberToByte(f.teibai1);
    s.teibai2 = NumberToByte(f.teibai2);
    s.BPSspeed = NumberToInt32(f.speed);
    l.ResWaitTime = NumberToInt32(f.resTime);
    l.fInit = f.init ? 1 : 0;
    l.fInitScanMode = f.initScanMode ? 1 : 0;
    s.fCPUType = CpuTypeOfListIndex(f.cpuIndex);
    s.fROMSize = f.romSizeIndex;
}
