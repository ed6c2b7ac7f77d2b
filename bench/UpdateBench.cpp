// The default full update in virtual time against the simulated reader/writer,
// with the line's transmission time modelled at 19200 bit/s. Prints how long
// the update takes in virtual time, the floor it cannot go below (the fixed
// waits, the bytes on the wire at the line rate, the simulator's own
// processing time), their ratio, and what the run costs on this machine.
#include "UpdateRig.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main() {
    UpdateRig rig;
    SimReaderWriterConfig rwConfig;
    SimBootConfig bootConfig;
    rwConfig.ifBoardPresent = true; // the reader/writer as it is sold: with its interface board
    RigDevice& dev = rig.AddDevice("COM1", rwConfig, bootConfig);
    dev.wire->modelTransmission = true;
    rig.CreateController();
    rig.Startup();

    const uint64_t startUs = rig.clock.NowUs();
    const uint64_t sleptBefore = rig.clock.SleptUs();
    const uint64_t hostBefore = dev.wire->hostBytes, devBefore = dev.wire->deviceBytes;
    const uint64_t delayBefore = dev.wire->deviceDelayUs;
    const auto wallStart = std::chrono::steady_clock::now();
    rig.Update();
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();

    const double virtualS = double(rig.clock.NowUs() - startUs) / 1e6;
    const double waitsS = double(rig.clock.SleptUs() - sleptBefore) / 1e6;
    const uint64_t bytes = (dev.wire->hostBytes - hostBefore) + (dev.wire->deviceBytes - devBefore);
    const double wireS = double(bytes) * 10.0 / 19200.0;
    const double simS = double(dev.wire->deviceDelayUs - delayBefore) / 1e6;
    const double floorS = waitsS + wireS + simS;

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("result              : %s (FailCode %d)\n", rig.result.label1.c_str(), rig.update.FailCode);
    std::printf("virtual duration    : %.3f s\n", virtualS);
    std::printf("  fixed waits       : %.3f s\n", waitsS);
    std::printf("  bytes on the wire : %llu (%.3f s at 19200 bit/s)\n", (unsigned long long)bytes, wireS);
    std::printf("  device processing : %.3f s\n", simS);
    std::printf("floor               : %.3f s\n", floorS);
    std::printf("ratio               : %.3f\n", virtualS / floorS);
    std::printf("wall time of the run: %.1f ms\n", wallMs);
    std::printf("peak resident memory: %ld KiB\n", ru.ru_maxrss);
    return rig.result.label1 == "OK" ? 0 : 1;
}
