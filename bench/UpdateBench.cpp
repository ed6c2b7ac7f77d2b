// The default full update in virtual time against the simulated reader/writer,
// with the line's transmission time modelled at 19200 bit/s. Prints how long
// the update takes in virtual time, the floor it cannot go below (the fixed
// waits, the bytes on the wire at the line rate, the simulator's own
// processing time), their ratio, and what the run costs on this machine.
// Then the same update behind USB adapters whose latency timers hold every
// reply 0, 1, 4 and 16 ms, each against the floor of its own run.
#include "UpdateRig.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {
struct Run {
    bool ok = false;
    int failCode = 0;
    double virtualS = 0, waitsS = 0, wireS = 0, simS = 0, wallMs = 0;
    uint64_t bytes = 0, replies = 0;
    double FloorS() const { return waitsS + wireS + simS; }
};

Run MeasureUpdate(uint64_t adapterLatencyUs) {
    UpdateRig rig;
    SimReaderWriterConfig rwConfig;
    SimBootConfig bootConfig;
    rwConfig.ifBoardPresent = true; // the reader/writer as it is sold: with its interface board
    RigDevice& dev = rig.AddDevice("COM1", rwConfig, bootConfig);
    dev.wire->modelTransmission = true;
    dev.wire->SetAdapterLatencyUs(adapterLatencyUs);
    rig.CreateController();
    rig.Startup();

    const uint64_t startUs = rig.clock.NowUs();
    const uint64_t sleptBefore = rig.clock.SleptUs();
    const uint64_t hostBefore = dev.wire->hostBytes, devBefore = dev.wire->deviceBytes;
    const uint64_t delayBefore = dev.wire->deviceDelayUs;
    const size_t logBefore = dev.wire->log.size();
    const auto wallStart = std::chrono::steady_clock::now();
    rig.Update();
    Run r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    r.ok = rig.result.label1 == "OK";
    r.failCode = rig.update.FailCode;
    r.virtualS = double(rig.clock.NowUs() - startUs) / 1e6;
    r.waitsS = double(rig.clock.SleptUs() - sleptBefore) / 1e6;
    r.bytes = (dev.wire->hostBytes - hostBefore) + (dev.wire->deviceBytes - devBefore);
    r.wireS = double(r.bytes) * 10.0 / 19200.0;
    r.simS = double(dev.wire->deviceDelayUs - delayBefore) / 1e6;
    for (size_t i = logBefore; i < dev.wire->log.size(); ++i) r.replies += dev.wire->log[i].fromHost ? 0 : 1;
    return r;
}
} // namespace

int main() {
    const Run base = MeasureUpdate(0);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("result              : %s (FailCode %d)\n", base.ok ? "OK" : "NG", base.failCode);
    std::printf("virtual duration    : %.3f s\n", base.virtualS);
    std::printf("  fixed waits       : %.3f s\n", base.waitsS);
    std::printf("  bytes on the wire : %llu (%.3f s at 19200 bit/s)\n", (unsigned long long)base.bytes, base.wireS);
    std::printf("  device processing : %.3f s\n", base.simS);
    std::printf("floor               : %.3f s\n", base.FloorS());
    std::printf("ratio               : %.3f\n", base.virtualS / base.FloorS());
    std::printf("wall time of the run: %.1f ms\n", base.wallMs);
    std::printf("peak resident memory: %ld KiB\n", ru.ru_maxrss);

    std::printf("\nbehind a USB adapter's latency timer (%llu replies from the device)\n",
                (unsigned long long)base.replies);
    std::printf("| latency | result | update    | floor     | ratio to floor | added    | per reply |\n");
    std::printf("|---------|--------|-----------|-----------|----------------|----------|-----------|\n");
    bool allOk = base.ok;
    for (uint64_t ms : {0, 1, 4, 16}) {
        const Run r = ms == 0 ? base : MeasureUpdate(ms * 1000);
        allOk = allOk && r.ok;
        const double added = r.virtualS - base.virtualS;
        std::printf("| %4llu ms | %-6s | %7.3f s | %7.3f s | %14.3f | %6.3f s | %6.2f ms |\n", (unsigned long long)ms,
                    r.ok ? "OK" : "NG", r.virtualS, r.FloorS(), r.virtualS / r.FloorS(), added,
                    r.replies ? added * 1000 / double(r.replies) : 0.0);
    }
    return allOk ? 0 : 1;
}
