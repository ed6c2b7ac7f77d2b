// A controller on COM1 of the simulated machine with the simulated
// reader/writer at the other end, in virtual time.
#pragma once

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"
#include "Recorders.h"
#include "SimLine.h"
#include "SimReaderWriter.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A boot program that only records what reaches it.
class RecordingBoot : public SimBootProgram {
  public:
    void Enter() override { ++entered; }
    void OnReceive(const uint8_t* d, size_t n, uint32_t) override { heard.insert(heard.end(), d, d + n); }
    int entered = 0;
    std::vector<uint8_t> heard;
};

struct RwWorld {
    VirtualClock clock;
    SimPortHub hub{clock};
    SimWire& wire = hub.AddPort("COM1", 19200);
    RecordingLogPane pane;
    RecordingMessages boxes;
    SimFlash flash;
    RecordingBoot boot;
    TMainState state;
    std::unique_ptr<SimReaderWriter> rw;
    std::unique_ptr<TFlashWrRXCont> c;
    std::unique_ptr<TMainWindowCore> w;

    // Builds the device and the controller and opens the port at `hostBaud`.
    void Start(SimReaderWriterConfig cfg = {}, int32_t hostBaud = 19200, bool withBoot = true) {
        // A working reader/writer has its firmware in the flash.
        if (!cfg.bootAtPowerOn) flash.FillOldFirmware(cfg.romVersion);
        rw = std::make_unique<SimReaderWriter>(wire, cfg, &flash, withBoot ? &boot : nullptr);
        wire.AttachDevice(rw.get());
        TProgSettings s;
        s.BaudRate = hostBaud;
        c = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<SimComBackend>(hub), &pane, &boxes, s);
        c->Deployment.GuardCode = "123456789";
        c->fDispDebugInfo = false;
        c->fDispTxInfo = false;
        c->fDispRecInfo = false;
        w = std::make_unique<TMainWindowCore>(state, *c, &pane, &boxes);
        ASSERT_TRUE(c->OpenPort(1));
    }

    void Traces(bool debug, bool tx) {
        c->fDispDebugInfo = debug;
        c->fDispTxInfo = tx;
        state.Loose.fDispDebugInfo = debug;
    }

    // Virtual milliseconds that `f` takes.
    template <class F> uint64_t ElapsedMs(F&& f) {
        const uint64_t t0 = clock.NowUs();
        f();
        return (clock.NowUs() - t0) / 1000;
    }

    // Sends raw bytes and collects what comes back within `ms`.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& bytes, uint32_t ms = 200) {
        c->SendBytes(bytes, true);
        c->PollWait(ms, [] { return false; });
        std::vector<uint8_t> got;
        while (c->RxAvailable())
            got.push_back(c->RxReadByte());
        return got;
    }

    // The frames the tool has written, in order.
    std::vector<std::vector<uint8_t>> Sent() const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : wire.log)
            if (r.fromHost) out.push_back(r.bytes);
        return out;
    }

    int Count(SimRwCommand kind) const {
        int n = 0;
        for (const auto& s : rw->seen)
            n += s.kind == kind;
        return n;
    }
};

struct RwFixture : ::testing::Test, RwWorld {};

// A silent command costs its time-out: the reply test runs every 10 ms.
inline void ExpectTimeout(uint64_t elapsedMs, uint64_t timeoutMs) {
    EXPECT_GE(elapsedMs, timeoutMs);
    EXPECT_LE(elapsedMs, timeoutMs + 10);
}
