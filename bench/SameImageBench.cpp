// The time an update saves when the reader/writer already holds the image,
// in virtual time against the simulated reader/writer with the line's
// transmission time modelled at 19200 bit/s. Three runs: the plain update of
// a reader/writer with older firmware; the same with the questions asked
// first (what they cost when the answer is "different"); and a reader/writer
// that holds the image already (nothing erased or written). Each run is
// printed against its floor (the fixed waits, the bytes on the wire at the
// line rate, the device's processing time), and the runs against the plain
// update.
#include "EmbeddedFirmware.h"
#include "UpdateRig.h"

#include <algorithm>
#include <cstdio>

namespace {
struct Run {
    std::string label, result;
    double seconds = 0, floor = 0;
    uint64_t bytes = 0;
};

Run Measure(const char* what, bool skipSame, bool holdsImage) {
    UpdateRig rig;
    SimReaderWriterConfig rwConfig;
    rwConfig.ifBoardPresent = true; // the reader/writer as it is sold
    RigDevice& dev = rig.AddDevice("COM1", rwConfig, {});
    if (holdsImage) {
        std::copy_n(EmbeddedFirmwareData(), 0x3C000, dev.flash.bytes.begin());
        std::fill(dev.flash.bytes.begin() + 0x3C000, dev.flash.bytes.end(), uint8_t(0x5A));
    }
    dev.wire->modelTransmission = true;
    rig.CreateController();
    rig.Startup();
    rig.update.Options.skipSame = skipSame;

    const uint64_t us = rig.clock.NowUs(), slept = rig.clock.SleptUs();
    const uint64_t bytes = dev.wire->hostBytes + dev.wire->deviceBytes, delay = dev.wire->deviceDelayUs;
    rig.Update();
    Run r;
    r.label = what;
    r.result = UpdateResultText(rig.update.Outcome);
    r.seconds = double(rig.clock.NowUs() - us) / 1e6;
    r.bytes = dev.wire->hostBytes + dev.wire->deviceBytes - bytes;
    r.floor = double(rig.clock.SleptUs() - slept) / 1e6 + double(r.bytes) * 10.0 / 19200.0 +
              double(dev.wire->deviceDelayUs - delay) / 1e6;
    std::printf("%-44s %-4s %8.3f s  %7llu bytes  floor %8.3f s  ratio %.4f\n", what, r.result.c_str(), r.seconds,
                (unsigned long long)r.bytes, r.floor, r.seconds / r.floor);
    return r;
}
} // namespace

int main() {
    const Run plain = Measure("update (older firmware in the flash)", false, false);
    const Run asked = Measure("--skip-same, older firmware in the flash", true, false);
    const Run same = Measure("--skip-same, the image in the flash", true, true);
    std::printf("\nthe questions cost, when the firmware differs: %+.3f s (%.4f of the plain update)\n",
                asked.seconds - plain.seconds, asked.seconds / plain.seconds);
    std::printf("an update that finds the image saves:           %.3f s (it takes %.4f of the plain update)\n",
                plain.seconds - same.seconds, same.seconds / plain.seconds);
    return plain.result == "OK" && asked.result == "OK" && same.result == "same" ? 0 : 1;
}
