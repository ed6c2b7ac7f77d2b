/*
 * Runs one reader/writer operation for a menu click and writes the outcome to the main window's
 * log, turning a result of 0 into NG and any other into OK.
 */
#include "RwMenu.h"

#include "RwCommands.h"
#include "RwEeprom.h"

namespace {
const char* OkNg(int ok) { return ok ? " : OK" : " : NG"; }
} // namespace

void Rom1Click(TMainWindowCore& w) {
    // A failed read adds no line here; a version longer than nine characters is cut.
    if (ReadRomVersion(w.Cont, false)) w.AddLog("ROM Verision : " + w.Cont.RomVersion.substr(0, 9), true);
}

void Boot1Click(TMainWindowCore& w) {
    // The reader/writer's answer does not change this line; only a missing
    // guard code (nothing sent) makes it NG.
    w.AddLog(std::string("SetProgMode : ") + OkNg(EnterProgramMode(w.Cont)), true);
}

void MnGetPowerClick(TMainWindowCore& w) { w.AddLog(std::string("Set PowerRef") + OkNg(SetPowerReference(w)), true); }

void MnInitClick(TMainWindowCore& w) { w.AddLog(std::string("TxInitEEPROM") + OkNg(InitEeprom(w.Cont, false)), true); }

void MngetInitDataClick(TMainWindowCore& w) {
    EepromImage image{};
    // The image is dumped only after a successful read, since a failed one would show just the
    // zeros it was initialised with.
    if (!ReadEepromBlock(w.Cont, FactoryReadBlock, EepromImageStart, image, EepromImageWords)) {
        w.AddLog(std::string("EEPROM_FACTALLDATA") + OkNg(0), true);
        return;
    }
    w.AddLog(std::string("EEPROM_FACTALLDATA") + OkNg(1), true);
    w.AddLog(HexBytes(image.data(), int(image.size())), true);
}

void mnSetFactInitClick(TMainWindowCore& w) { w.AddLog(OkNg(RestoreEepromSettings(w)), true); }
