// A controller on a simulated line to the microcontroller's boot program (or
// to a scripted device), in virtual time, with recorders for the log pane and
// the progress displays.
#pragma once

#include "FlashWrRXCont.h"
#include "Recorders.h"
#include "SimBootRx.h"
#include "SimLine.h"
#include "VirtualClock.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Answers each write of the host with the next canned reply; silent when
// they run out (or for an empty reply).
class ScriptedDevice : public SimDevice {
  public:
    explicit ScriptedDevice(DeviceLine& l) : line(l) {}
    void OnReceive(const uint8_t*, size_t, uint32_t) override {
        if (replies.empty()) return;
        Bytes r = replies.front();
        replies.pop_front();
        if (!r.empty()) line.After(200, [this, r] { line.Send(r.data(), r.size()); });
    }
    DeviceLine& line;
    std::deque<Bytes> replies;
};

struct BootBench {
    VirtualClock clock;
    SimPortHub hub{clock};
    SimWire& wire = hub.AddPort("COM1", 19200);
    SimFlash flash;
    std::unique_ptr<SimBootRx> boot;
    std::unique_ptr<ScriptedDevice> script;
    RecordingLogPane pane;
    RecordingMessages boxes;
    RecordingProgress progress;
    std::unique_ptr<TFlashWrRXCont> c;
    int resets = 0;

    static TDeploymentSettings DemoCodes() { return {"123456789", "ZK4-DEMO-IDCODEA", "ZK4-DEMO-IDCODEB"}; }

    // The controller for `cpuType`, port COM1 open, debug lines on, traces off.
    void MakeController(int32_t cpuType, TProgSettings s = {}) {
        s.fCPUType = cpuType;
        c = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<SimComBackend>(hub), &pane, &boxes, s);
        c->fDispDebugInfo = true;
        c->fDispTxInfo = false;
        c->fDispRecInfo = false;
        c->Progress = &progress;
        c->Deployment = DemoCodes();
        c->ApplyBitRate(s.BaudRate);
        c->OpenPort(1);
    }

    // The simulated boot program, already entered.
    void StartBoot(SimBootConfig cfg, int32_t cpuType, TProgSettings s = {}) {
        boot = std::make_unique<SimBootRx>(wire, flash, cfg);
        boot->onReset = [this] { ++resets; };
        wire.AttachDevice(boot.get());
        boot->Enter();
        MakeController(cpuType, s);
    }
    void StartBoot(SimBootCpu cpu) {
        SimBootConfig cfg;
        cfg.cpu = cpu;
        StartBoot(cfg, CpuTypeOf(cpu));
    }
    void StartScript(int32_t cpuType, std::deque<Bytes> replies) {
        script = std::make_unique<ScriptedDevice>(wire);
        script->replies = std::move(replies);
        wire.AttachDevice(script.get());
        MakeController(cpuType);
    }

    static int32_t CpuTypeOf(SimBootCpu cpu) {
        return cpu == SimBootCpu::RX231 ? CpuRX231 : cpu == SimBootCpu::RX630 ? CpuRX630 : CpuRX63T;
    }

    std::vector<Bytes> Sent(bool fromHost = true) const {
        std::vector<Bytes> out;
        for (const auto& r : wire.log)
            if (r.fromHost == fromHost) out.push_back(r.bytes);
        return out;
    }
    std::vector<Bytes> SentSince(size_t mark) const {
        std::vector<Bytes> out;
        for (size_t i = mark; i < wire.log.size(); ++i)
            if (wire.log[i].fromHost) out.push_back(wire.log[i].bytes);
        return out;
    }
    size_t Mark() const { return wire.log.size(); }
    void ClearLog() { pane.lines.clear(); }
    bool Logged(const std::string& line) const {
        for (const auto& l : pane.lines)
            if (l == line) return true;
        return false;
    }
    uint64_t NowMs() const { return clock.NowUs() / 1000; }
};
