// The start-up connection: ask for the port, find the reader/writer there
// (or on every port), test its model, and decide whether the update may run.
#pragma once

#include "EnumCom.h"
#include "MainWindowCore.h"
#include "PortsPeople.h"

struct TStartupPeople {
    IOpenPortDialog* dialog = nullptr;
    IScanProgress* scan = nullptr;
    IUpdateCommands* commands = nullptr;
};

struct TStartupOutcome {
    bool cancelled = false; // the person cancelled the dialog: the program ends
    bool found = false;
};

// Shows the open-port dialog and acts on the choice. bitRateIndex presets
// the dialog's hidden write-speed box (the settings' BpsMode).
TStartupOutcome ConnectAtStartup(TMainWindowCore& w, IComPortSource& ports, const TStartupPeople& people,
                                 int bitRateIndex);
// Turns the result into ConnectionFound, ConnectErrorText, the update
// commands' enabled state and log lines.
bool CheckStartupResult(TMainWindowCore& w, bool found, IUpdateCommands* commands);
// The connection error box (also shown by the update button without a connection).
void ShowConnectError(TMainWindowCore& w);

inline constexpr const char* UnsupportedModelText =
    "対応外のR/Wモジュールです。お使いのRW対応のツールをお使いください。";
inline constexpr const char* NotFoundText = "R/Wモジュールが見つかりませんでした。";
