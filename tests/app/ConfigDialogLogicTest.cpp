// The settings dialog's mapping between the controls and the settings.
#include "ConfigDialogLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ConfigDialogLogic, NumbersAreTruncatedTowardZeroAndKeptInTheSettingsBits) {
    struct Case {
        double typed;
        uint8_t asByte;
        int32_t asInt;
    };
    const Case cases[] = {
        {4.9, 4, 4},
        {300, 44, 300},
        {1000.7, 232, 1000},
        {-1.5, 255, -1},
        {-0.9, 0, 0},
        {256, 0, 256},
        {4294967296.0 + 7, 7, 7}, // beyond 32 bits: the low bits
        {1e300, 255, -1},         // limited to the largest 64-bit number first
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberToByte(c.typed), c.asByte) << c.typed;
        EXPECT_EQ(NumberToInt32(c.typed), c.asInt) << c.typed;
    }
}

// What a numeric field may hold is bounded by its setting's type; the
// truncation itself is allowed (4.9 in a byte stores 4).
TEST(ConfigDialogLogic, NumbersThatWouldWrapOrOverflowTheirSettingAreRefused) {
    using F = TConfigNumberField;
    struct Case {
        F field;
        double typed;
        bool fits;
    };
    const Case cases[] = {
        {F::Teibai1, 0, true},          {F::Teibai1, 255, true},
        {F::Teibai1, 255.9, true},      {F::Teibai2, -0.9, true},
        {F::Teibai1, 256, false},       {F::Teibai2, 300, false},
        {F::Teibai2, -1, false},        {F::Speed, 19200, true},
        {F::Speed, 2147483647.5, true}, {F::Speed, 2147483648.0, false},
        {F::Speed, -2147483648.0, true}, {F::ResTime, -2147483649.0, false},
        {F::Speed, 99999999999999999999.0, false}, {F::ResTime, -1, true},
        {F::Freq, 13.56, true},         {F::Freq, 3e38, true},
        {F::Freq, 1e39, false},         {F::Freq, -1e39, false},
        {F::Freq, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        const std::string problem = ConfigNumberProblem(c.field, c.typed);
        EXPECT_EQ(problem.empty(), c.fits) << int(c.field) << " " << c.typed << " " << problem;
    }
    EXPECT_EQ(ConfigNumberProblem(F::Teibai1, 300), "範囲外です（0～255）");
}

TEST(ConfigDialogLogic, CpuListMapsBothWays) {
    EXPECT_EQ(CpuListIndexOf(CpuRX630), 0);
    EXPECT_EQ(CpuListIndexOf(CpuRX63T), 1);
    EXPECT_EQ(CpuListIndexOf(CpuRX231), 2);
    EXPECT_EQ(CpuListIndexOf(2), 2) << "any other type shows RX231";
    EXPECT_EQ(CpuTypeOfListIndex(0), CpuRX630);
    EXPECT_EQ(CpuTypeOfListIndex(1), CpuRX63T);
    EXPECT_EQ(CpuTypeOfListIndex(2), CpuRX231);
    EXPECT_EQ(CpuTypeOfListIndex(-1), CpuRX231) << "nothing selected";
    EXPECT_EQ(CpuTypeOfListIndex(7), CpuRX231);
}

TEST(ConfigDialogLogic, ATypedTextSelectsTheItemOfTheSameTextOrNone) {
    const std::vector<std::string> items{"4K", "8K", "256K", "1.5M"};
    EXPECT_EQ(ListIndexOfText(items, "256K"), 2);
    EXPECT_EQ(ListIndexOfText(items, "256k"), 2);
    EXPECT_EQ(ListIndexOfText(items, "300K"), -1);
    EXPECT_EQ(ListIndexOfText(items, ""), -1);
    EXPECT_EQ(ListIndexOfText(items, "1.5M "), -1);
}

TEST(ConfigDialogLogic, UnchangedFieldsGiveTheSameSettingsBack) {
    TMainState before;
    before.Settings.fCPUType = CpuRX63T;
    before.Settings.fROMSize = 9;
    before.Settings.BpsMode = 4;
    before.Loose.fInit = 1;
    before.Loose.fDispTxInfo = 1;
    TMainState after = before;
    TakeConfigDialogFields(ConfigDialogFieldsOf(before), after);
    EXPECT_EQ(after.Settings.fCPUType, CpuRX63T);
    EXPECT_EQ(after.Settings.fROMSize, 9);
    EXPECT_EQ(after.Settings.BpsMode, 4);
    EXPECT_EQ(after.Settings.freq, before.Settings.freq);
    EXPECT_EQ(after.Settings.teibai1, 4);
    EXPECT_EQ(after.Settings.teibai2, 2);
    EXPECT_EQ(after.Settings.BPSspeed, 19200);
    EXPECT_EQ(after.Loose.ResWaitTime, 1000);
    EXPECT_EQ(after.Loose.fInit, 1);
    EXPECT_EQ(after.Loose.fInitScanMode, 0);
    EXPECT_EQ(after.Loose.fDispTxInfo, 1);
    EXPECT_EQ(after.Loose.fDispDebugInfo, 0);
}

TEST(ConfigDialogLogic, FieldsNotShownTravelUnchanged) {
    TMainState state;
    state.Settings.Port = 7;
    state.Settings.BaudRate = 115200;
    state.Settings.ParityBits = 2;
    state.Settings.FlowCont = 1;
    TConfigDialogFields f = ConfigDialogFieldsOf(state);
    f.romSizeIndex = -1;
    TakeConfigDialogFields(f, state);
    EXPECT_EQ(state.Settings.Port, 7);
    EXPECT_EQ(state.Settings.BaudRate, 115200);
    EXPECT_EQ(state.Settings.ParityBits, 2);
    EXPECT_EQ(state.Settings.FlowCont, 1);
    EXPECT_EQ(state.Settings.fROMSize, -1);
}
