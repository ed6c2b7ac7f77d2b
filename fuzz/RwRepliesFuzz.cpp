// The reader/writer's replies: the tool's reader/writer and interface-board
// commands, in the order a start-up and an update use them, against a device
// that answers each write from the input.
//
// Input: one configuration byte (bits 0-2 the display flags, bit 3 the
// scan-mode initialisation, bits 4-5 the bit rate the reader/writer is
// switched to, bit 6 a discovery scan first), then the reply script
// (fuzz/ReplyScript.h).
#include "FuzzBench.h"
#include "FuzzTargets.h"

#include "RwCommands.h"
#include "RwEeprom.h"
#include "Scan.h"
#include "SimBootRx.h"
#include "SimReaderWriter.h"

namespace {
constexpr int32_t Rates[] = {19200, 9600, 38400, 115200};

// Whether a transmit trace from line `from` on shows the guard code's bytes
// in the clear (receive traces show what the device sent, whatever it is).
bool TracesShowGuardCode(const FuzzBench& b, size_t from) {
    const std::string& code = b.c->Deployment.GuardCode;
    const std::string clear = HexBytes(reinterpret_cast<const uint8_t*>(code.data()), int(code.size()));
    for (size_t i = from; i < b.pane.lines.size(); ++i) {
        const std::string& line = b.pane.lines[i];
        if (line.rfind("RX: ", 0) != 0 && line.find(clear) != std::string::npos) return true;
    }
    return false;
}

void Configure(FuzzBench& b, uint8_t config) {
    SetDisplayFlags(b.state.Loose, config & 7);
    b.state.Loose.fInitScanMode = (config >> 3) & 1;
}

void RunSequence(FuzzBench& b, uint8_t config) {
    TFlashWrRXCont& c = *b.c;
    TMainWindowCore& w = *b.w;
    if (config & 0x40) ScanReaderWriter(w, nullptr, "", false, false);

    // Start-up: identification.
    ReadRomVersion(c, true);
    FUZZ_CHECK(c.RomVersion.size() <= 9);
    ReadIfRomVersion(c, true);
    FUZZ_CHECK(c.RomVersion.size() <= 9);
    if (CheckModel(c, true)) {
        const std::string supported = SupportedModelName;
        FUZZ_CHECK(c.ModelName.size() >= SupportedModelMinLength && c.ModelName.size() <= supported.size());
        FUZZ_CHECK(supported.compare(0, c.ModelName.size(), c.ModelName) == 0);
    }
    FUZZ_CHECK(c.ModelName.size() <= 9);

    // Module configuration and the bit-rate change of an update.
    uint8_t mode1 = 0, mode2 = 0, flags = 0;
    ReadOperationMode(c, mode1, mode2, flags);
    SetOperationMode(c, mode1, mode2, false, 0, flags);
    SetTransmitter(c, 0);
    SetEspSysMode(c);
    SetEspUart(c, 2, 0, 2);
    RestartIfBoard(c);

    // The EEPROM: reference power and the restore after an update.
    SetPowerReference(w);
    RestoreEepromSettings(w);
    EepromImage image{};
    ReadEepromBlock(c, 0, EepromImageStart, image, 20);
    WriteEepromBlock(c, 3, EepromImageStart, image, 24);

    ChangeReaderWriterBitRate(c, w.State.OpModes, Rates[(config >> 4) & 3]);
    // Program mode last: the line belongs to the boot program after it.
    const size_t before = b.pane.lines.size();
    EnterProgramMode(c);
    FUZZ_CHECK(!TracesShowGuardCode(b, b.pane.lines.size() >= before ? before : 0));
}

FuzzInput SeedFrom(SimReaderWriterConfig rwConfig, uint8_t config) {
    FuzzBench b;
    SimFlash flash;
    flash.FillOldFirmware(rwConfig.romVersion);
    DeviceLine& line = b.TapLine();
    SimBootRx boot(line, flash);
    SimReaderWriter rw(line, rwConfig, &flash, &boot);
    b.UseDevice(rw);
    Configure(b, config);
    b.Start(true);
    RunSequence(b, config);
    FuzzInput in{config};
    const FuzzInput script = b.TappedScript();
    in.insert(in.end(), script.begin(), script.end());
    return in;
}
} // namespace

int FuzzRwReplies(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzBench b;
    b.UseScript(data + 1, size - 1);
    Configure(b, data[0]);
    b.Start(true);
    RunSequence(b, data[0]);
    return 0;
}

FuzzSeeds RwRepliesSeeds() {
    FuzzSeeds seeds;
    seeds.push_back({"reader-writer", SeedFrom({}, 0x07)});
    seeds.push_back({"reader-writer-scan", SeedFrom({}, 0x40 | 0x01)});
    SimReaderWriterConfig withBoard;
    withBoard.ifBoardPresent = true;
    seeds.push_back({"with-interface-board", SeedFrom(withBoard, 0x08 | 0x07)});
    SimReaderWriterConfig otherModel;
    otherModel.modelName = "M515V6   ";
    seeds.push_back({"other-model", SeedFrom(otherModel, 0x06)});
    return seeds;
}
