// What the main window holds, without the window: the programming state, the
// real clock, the one controller (with the system's serial port behind it,
// not opened until a command needs the port) and the main window's log routine. It is
// created the way the main window is created: default settings (with the
// command line's changes, as if made in the settings dialog), controller,
// display flags, then the embedded firmware image.
#pragma once

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"
#include "PortLock.h"
#include "ProgSettings.h"
#include "OsClock.h"
#include "OsPortSource.h"
#include "StopRule.h"

#include <functional>
#include <map>
#include <memory>

// The real clock; each of its waits (every reply wait's 10 ms, every pause's
// slice) ends with `idle`, where the live display moves its time left on.
class CliClock : public OsClock {
  public:
    std::function<void()> idle;
    void Sleep(uint32_t ms) override {
        OsClock::Sleep(ms);
        if (idle) idle();
    }
    void WaitForInput(uint32_t ms) override {
        OsClock::WaitForInput(ms);
        if (idle) idle();
    }
};

class CliSession {
  public:
    struct Options {
        bool debug = false;                        // fDispDebugInfo: show the lines that are not forced
        std::function<void(TMainState&)> settings; // changes to the defaults, as the settings dialog makes them
        std::vector<std::pair<std::string, std::string>> portMap; // explicit COM names
        // How the person named a port, where it was not by its COM name (a
        // device path given with --port): the messages use it.
        std::map<std::string, std::string> portLabels;
        // Requests to stop (Ctrl+C, SIGTERM) as the signal handlers deliver
        // them; null: nothing stops a run.
        TStopRequests* stopRequests = nullptr;
    };

    CliSession(const Options& options, ILogPane& pane, IMessageBoxes& boxes);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    TMainState& State() { return state_; }
    TFlashWrRXCont& Cont() { return *cont_; }
    TMainWindowCore& Window() { return *window_; }
    OsPortSource& Ports() { return ports_; }
    CliClock& Clock() { return clock_; }
    // Where the run may stop (null without stop requests); every wait of the
    // controller asks it.
    TStopRule* Stop() { return stop_.get(); }

  private:
    TMainState state_;
    CliClock clock_;
    OsPortSource ports_;
    // The run owns its port from the first open to its end (outlives the controller).
    std::unique_ptr<TPortLock> lock_;
    std::unique_ptr<TStopRule> stop_;
    std::unique_ptr<TFlashWrRXCont> cont_;
    std::unique_ptr<TMainWindowCore> window_;
};
