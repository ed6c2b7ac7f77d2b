// What every fuzz target runs on: the tool's controller and main-window core
// on port COM1 of a simulated machine in virtual time, with quiet stand-ins
// for the windows. The device at the other end is a reply script (the fuzz
// input) or, for the seed maker, a simulated device behind a tap that keeps
// its side of the conversation. The tool's side is always kept.
#pragma once

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"
#include "ReplyScript.h"
#include "SimLine.h"
#include "VirtualClock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class KeptLogPane : public ILogPane {
  public:
    int LineCount() const override { return int(lines.size()); }
    void Clear() override { lines.clear(); }
    void Append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class KeptMessages : public IMessageBoxes {
  public:
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class QuietProgress : public IMainProgress {
  public:
    void SetGauge(int percent) override { lastGauge = percent; }
    void SetTitle(const std::string&) override {}
    void SetAddressText(const std::string&) override {}
    int lastGauge = 0;
};

struct FuzzBench {
    VirtualClock clock;
    SimPortHub hub{clock};
    SimWire& wire = hub.AddPort("COM1", 19200);
    TMainState state;
    KeptLogPane pane;
    KeptMessages boxes;
    QuietProgress progress;
    std::unique_ptr<ReplyScriptDevice> script;
    std::unique_ptr<DeviceTap> tap;
    RecordingBackend* recorder = nullptr;
    std::unique_ptr<TFlashWrRXCont> c;
    std::unique_ptr<TMainWindowCore> w;

    // The demo values the simulated devices accept.
    static TDeploymentSettings DemoCodes() { return {"123456789", "ZK4-DEMO-IDCODEA", "ZK4-DEMO-IDCODEB"}; }

    // A caller's device may be gone already: the port closes without it.
    // With ZK4_FUZZ_LOG set, the log pane is printed (what the tool made of an input).
    ~FuzzBench() {
        if (std::getenv("ZK4_FUZZ_LOG"))
            for (const std::string& line : pane.lines) std::fprintf(stderr, "%s\n", line.c_str());
        wire.AttachDevice(nullptr);
        if (tap) tap->SetDevice(nullptr);
        w.reset();
        c.reset();
    }

    // The device answers from a reply script.
    void UseScript(const uint8_t* data, size_t size) {
        script = std::make_unique<ReplyScriptDevice>(wire, ParseReplyScript(data, size));
        wire.AttachDevice(script.get());
    }
    // The line for a device of the caller's (a simulated one), whose side of
    // the conversation is kept (tap->replies); then UseDevice.
    DeviceLine& TapLine() {
        tap = std::make_unique<DeviceTap>(wire);
        wire.AttachDevice(tap.get());
        return *tap;
    }
    void UseDevice(SimDevice& device) { tap->SetDevice(&device); }
    // The reply script of what the tool heard from that device.
    std::vector<uint8_t> TappedScript() const { return EncodeReplyScript(tap->replies); }

    // As the main window creates its controller from `state`; with `open`,
    // the port is opened at the settings' bit rate.
    void Start(bool open) {
        auto rec = std::make_unique<RecordingBackend>(std::make_unique<SimComBackend>(hub));
        recorder = rec.get();
        c = std::make_unique<TFlashWrRXCont>(clock, std::move(rec), &pane, &boxes, state.Settings);
        c->Progress = &progress;
        c->Deployment = DemoCodes();
        w = std::make_unique<TMainWindowCore>(state, *c, &pane, &boxes);
        w->CopyDisplayFlags();
        if (open) c->OpenPort(1);
    }
};

// A broken promise of the tool: reported, then the run ends as a crash so
// that the fuzzer keeps the input.
[[noreturn]] inline void FuzzFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) FuzzFailure(#cond);                                                                               \
    } while (0)

// The display flags of the log pane from three bits of a configuration byte.
inline void SetDisplayFlags(TLooseSettings& loose, uint8_t bits) {
    loose.fDispDebugInfo = bits & 1;
    loose.fDispTxInfo = (bits >> 1) & 1;
    loose.fDispRecInfo = (bits >> 2) & 1;
}
