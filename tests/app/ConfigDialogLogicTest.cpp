// The settings dialog's mapping between the controls and the settings.
#include "ConfigDialogLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The numbers each field takes are the table every entry point shares
// (tests/settings/SettingRangesTest.cpp); OK cannot let another through, and
// a number out of range handed over anyway leaves its setting alone, never
// wrapped into the setting's bits (300 into a byte as 44).
TEST(ConfigDialogLogic, ANumberOutOfRangeLeavesItsSettingAlone) {
    // A default state is the baseline for every check below: teibai1 4, BPSspeed 19200,
    // ResWaitTime 1000 and freq 13.56 are its starting values, so finding them again means the
    // number was refused.
    TMainState state;
    TConfigDialogFields f = ConfigDialogFieldsOf(state);
    f.teibai1 = 300;
    // The one acceptable number among the five. It has to move teibai2 from its default 2 to 4,
    // which shows that a refused neighbour does not hold back the rest.
    f.teibai2 = 4.9;
    f.speed = 99999999999999999999.0;
    f.resTime = -5;
    // NaN compares false with both ends of a range, so a check that only asks "below the minimum
    // or above the maximum" would let it through.
    f.freq = std::numeric_limits<double>::quiet_NaN();
    TakeConfigDialogFields(f, state);
    EXPECT_EQ(state.Settings.teibai1, 4);
    EXPECT_EQ(state.Settings.teibai2, 4) << "the fraction dropped, as ever";
    EXPECT_EQ(state.Settings.BPSspeed, 19200);
    EXPECT_EQ(state.Loose.ResWaitTime, 1000);
    EXPECT_FLOAT_EQ(state.Settings.freq, 13.56f);
    EXPECT_EQ(ConfigNumberProblem(TNumberSetting::Teibai1, 300), "範囲外です（1～8）");
    EXPECT_EQ(ConfigNumberProblem(TNumberSetting::Freq, std::numeric_limits<double>::quiet_NaN()),
              "数値を入力してください");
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
    // Letter case is ignored, while the trailing blank in the last check is enough to make a text
    // match nothing.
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
    // The target starts as a copy, so a setting that is skipped keeps its value here; what this
    // test catches is a field that comes back altered.
    TMainState after = before;
    TakeConfigDialogFields(ConfigDialogFieldsOf(before), after);
    EXPECT_EQ(after.Settings.fCPUType, CpuRX63T);
    EXPECT_EQ(after.Settings.fROMSize, 9);
    EXPECT_EQ(after.Settings.BpsMode, 4);
    // Compared exactly, not approximately: the way through the field and back must not disturb the
    // float.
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
    // No item selected. Unlike a number out of range this is stored as it is, so fROMSize becomes
    // -1 instead of keeping its old value.
    f.romSizeIndex = -1;
    TakeConfigDialogFields(f, state);
    EXPECT_EQ(state.Settings.Port, 7);
    EXPECT_EQ(state.Settings.BaudRate, 115200);
    EXPECT_EQ(state.Settings.ParityBits, 2);
    EXPECT_EQ(state.Settings.FlowCont, 1);
    EXPECT_EQ(state.Settings.fROMSize, -1);
}
