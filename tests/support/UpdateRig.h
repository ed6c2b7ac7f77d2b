// The tool's core and the simulated reader/writer wired together in virtual
// time, with recorders in place of the windows: what a scenario test (or a
// benchmark) drives from the port dialog to the OK/NG result.
#pragma once

#include "BackupFileOs.h"
#include "FirmwareUpdate.h"
#include "MainWindowCore.h"
#include "Recorders.h"
#include "SimBootRx.h"
#include "SimLine.h"
#include "SimReaderWriter.h"
#include "Startup.h"
#include "VirtualClock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingScan : public IScanProgress {
public:
    void Open(const std::string& caption, const std::string& title) override {
        events.push_back("open " + caption + " | " + title);
    }
    void SetText(const std::string& text) override { attempts.push_back(text); }
    void Close() override { events.push_back("close"); }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    std::vector<std::string> events, attempts, status;
};

class ScriptedPortDialog : public IOpenPortDialog {
public:
    // Presses Open (or Cancel) with the list as offered, changing only what
    // `choose` changes.
    std::function<void(const TOpenPortDialogSetup&, TOpenPortDialogResult&)> choose;
    bool cancel = false;
    TOpenPortDialogSetup offered;
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override {
        offered = setup;
        TOpenPortDialogResult r;
        r.open = !cancel;
        r.entries = setup.entries;
        r.selected = setup.selected;
        r.autoCheck = setup.autoCheck;
        r.comSpeedItem = setup.comSpeedItem;
        if (choose) choose(setup, r);
        return r;
    }
};

class RecordingCommands : public IUpdateCommands {
public:
    void SetUpdateCommandsEnabled(bool enabled) override {
        this->enabled = enabled;
        calls.push_back(enabled);
    }
    bool enabled = true;
    std::vector<bool> calls;
};

class RecordingResult : public IResultDialog {
public:
    void Open() override { events.push_back("open"); }
    void SetLabel1(const std::string& t) override {
        label1 = t;
        label1History.push_back(t);
    }
    void SetLabel2(const std::string& t) override { label2 = t; }
    void SetLabel1Size(int points) override { size = points; }
    void SetLabel1Colour(TResultColour c) override { colour = c; }
    void Enable() override { events.push_back("enable"); }
    void WaitForAcknowledge() override { events.push_back("wait"); }
    void Close() override { events.push_back("close"); }
    std::string label1, label2;
    std::vector<std::string> label1History, events;
    int size = 0;
    TResultColour colour = TResultColour::Default;
};

class RecordingNotice : public IPowerCycleNotice {
public:
    void Show(const std::string& caption, const std::string& l1, const std::string& l2) override {
        shown.push_back(caption + "|" + l1 + "|" + l2);
        if (onShow) onShow();
    }
    std::vector<std::string> shown;
    std::function<void()> onShow; // the person power-cycles the reader/writer here
};

class RecordingSounds : public ISoundPlayer {
public:
    void Play(TSound s) override { played.push_back(s); }
    std::vector<TSound> played;
};

class RecordingWindow : public IMainWindowState {
public:
    void SetMainWindowEnabled(bool e) override {
        enabled = e;
        calls.push_back(e);
    }
    bool enabled = true;
    std::vector<bool> calls;
};

class HubPortSource : public IComPortSource {
public:
    explicit HubPortSource(SimPortHub& hub) : hub_(hub) {}
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        auto list = std::make_unique<std::vector<COMPPORT_NMAE>>();
        for (const auto& n : hub_.Names()) list->push_back({n, "USB Serial Port (" + n + ")"});
        return list;
    }

private:
    SimPortHub& hub_;
};

// One simulated reader/writer with its microcontroller.
struct RigDevice {
    SimWire* wire = nullptr;
    SimFlash flash;
    std::unique_ptr<SimBootRx> boot;
    std::unique_ptr<SimReaderWriter> rw;
};

class UpdateRig {
public:
    UpdateRig();
    ~UpdateRig();

    // A port with a reader/writer behind it; the reader/writer's rate comes
    // from the config's operation mode flags (top two bits).
    // `userAreaSize`: a part of the CPU's family larger than 256 KB.
    RigDevice& AddDevice(const std::string& port, SimReaderWriterConfig rw = {}, SimBootConfig boot = {},
                         size_t userAreaSize = SimUserAreaSize);
    // A port with nothing behind it.
    void AddEmptyPort(const std::string& port);

    // Re-write mode as a technician meets it: on COM1 a reader/writer whose
    // microcontroller starts in its boot program (an update that did not
    // end), behind the interface board or not, switched on; the controller
    // created; the start-up connection with re-write mode chosen in the port
    // dialog.
    struct RewriteStart {
        RigDevice& device;
        TStartupOutcome outcome;
    };
    RewriteStart StartInRewriteMode(bool ifBoardPresent);

    // As the main window's creation: defaults (with `tweak`), the controller,
    // the display flags, the built-in image, the deployment values.
    void CreateController(const std::function<void(TMainState&)>& tweak = {});

    TStartupOutcome Startup(std::function<void(const TOpenPortDialogSetup&, TOpenPortDialogResult&)> choose = {},
                            bool cancel = false);
    void Update();

    static uint32_t RwFlagsForRate(uint32_t bps); // operation-mode flags whose top bits select the rate

    VirtualClock clock;
    SimPortHub hub{clock};
    std::map<std::string, std::unique_ptr<RigDevice>> devices;

    RecordingLogPane pane;
    RecordingMessages boxes;
    RecordingProgress progress;
    RecordingScan scan;
    ScriptedPortDialog dialog;
    RecordingCommands commands;
    RecordingResult result;
    RecordingNotice notice;
    RecordingSounds sounds;
    RecordingWindow window;
    HubPortSource ports{hub};

    TMainState state;
    TOsBackupFiles files; // backups and read-outs go to real files
    TUpdateState update;
    SimComBackend* backend = nullptr;
    std::unique_ptr<TFlashWrRXCont> cont;
    std::unique_ptr<TMainWindowCore> win;

    // Where a run may stop, when a test sends requests (also set it as the
    // controller's Stop).
    TStopRule* stop = nullptr;

    TUpdatePeople UpdatePeople() {
        return {&result, &notice, &sounds, &window, &commands, &scan, nullptr, stop};
    }
};
