// Handlers of the main window's port commands in the settings menu
// ("COMポートの設定...", "Open", "Clsoe"), without their widgets.
#pragma once

#include "MainWindowCore.h"

#include <string>

// After the COM-port setting dialog closed with "設定": opens the chosen port
// when it differs from the current one, takes its number into the settings
// and the controller, and logs "Open COMn : OK" or " : NG" (not forced).
// The same port chosen again does nothing. Returns true when a port was opened.
bool ComPortChosen(TMainWindowCore& w, const std::string& chosenPortName);

// "Open": the settings' port at 19200 bit/s, whatever the settings hold.
void Open1Click(TMainWindowCore& w);

// "Clsoe": closes the port.
void Clsoe1Click(TMainWindowCore& w);
