// What the main window holds, without the window: the programming state, the
// real clock, the one controller (with a QSerialPort behind it, not opened
// until a command needs the port) and the main window's log routine. It is
// created the way the main window is created: default settings,
// controller, display flags, then the embedded firmware image.
#pragma once

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"
#include "ProgSettings.h"
#include "QtClock.h"

#include <memory>

class CliSession {
public:
    struct Options {
        bool debug = false; // fDispDebugInfo: show the lines that are not forced
    };

    CliSession(const Options& options, ILogPane& pane, IMessageBoxes& boxes);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    TMainState& State() { return state_; }
    TFlashWrRXCont& Cont() { return *cont_; }
    TMainWindowCore& Window() { return *window_; }

private:
    TMainState state_;
    QtClock clock_;
    std::unique_ptr<TFlashWrRXCont> cont_;
    std::unique_ptr<TMainWindowCore> window_;
};
