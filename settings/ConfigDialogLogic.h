// The settings dialog ("環境設定") without its widgets: what each control
// shows for the main window's settings, and how the values read back from the
// controls become settings again when the dialog is closed with OK.
#pragma once

#include "ProgSettings.h"
#include "SettingRanges.h"

#include <cstdint>
#include <string>
#include <vector>

// The values the dialog's controls hold. The numeric edits hold what was
// typed, in or out of range, so they are doubles here.
struct TConfigDialogFields {
    int progSpeedIndex = 1; // RGProgSpeed item
    bool dispDebugInfo = false;
    bool dispTxInfo = false;
    bool dispRecInfo = false;
    double freq = 0;    // EdFreq, MHz
    double teibai1 = 0; // EdTeibai1
    double teibai2 = 0; // EdTeibai2
    double speed = 0;   // EdSpeed, bit/s
    double resTime = 0; // EdResTime, ms
    bool init = false;
    bool initScanMode = false;
    int cpuIndex = -1;     // CBSelCPU item, -1 for none
    int romSizeIndex = -1; // CBRomSize item, -1 for none
};

// Items of the CPU list, in list order.
inline constexpr int CpuListCount = 3;
const char* CpuListItem(int index); // "RX630", "RX63T", "RX231"; nullptr outside 0..2

// The reader/writer speed list of the program page.
inline constexpr int ProgSpeedCount = 5;
const char* ProgSpeedItem(int index); // "9600bps" ... "115.2kbps"; nullptr outside 0..4

// fCPUType -> list item: 6 -> 0, 7 -> 1, anything else -> 2 ("RX231").
int CpuListIndexOf(int32_t cpuType);
// List item -> fCPUType: 0 -> 6, 1 -> 7, anything else (none selected too) -> 5.
int32_t CpuTypeOfListIndex(int index);

// Empty when the number can be stored in its setting (the table of
// SettingRanges.h, which every entry point shares); otherwise the short
// message shown next to the field: "範囲外です（1～8）".
std::string ConfigNumberProblem(TNumberSetting field, double value);

// The item an edit-field text selects: the item with the same text (ASCII
// case ignored), or -1 when the text names none.
int ListIndexOfText(const std::vector<std::string>& items, const std::string& text);

// Fills the controls from the main window's settings.
TConfigDialogFields ConfigDialogFieldsOf(const TMainState& state);
// Takes the values over after OK, in the dialog's order. Only the settings
// change; copying the record into the controller is the caller's next step.
// A number out of its range (which OK never lets through) leaves its
// setting as it was.
void TakeConfigDialogFields(const TConfigDialogFields& fields, TMainState& state);
