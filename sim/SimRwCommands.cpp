/*
 * Sorts a heard frame into a command kind, first by its command byte and then by its first data
 * byte, and gives the kinds printable names. Both bytes are needed because 0x83 is a read under
 * CmdQuery but a write under CmdAction. Arguments are checked only as far as telling kinds apart
 * requires, so an EEPROM read of the wrong length is still EepromRead here and is refused by
 * SimRwEeprom::Read.
 */
#include "SimRwCommands.h"

using namespace simrw;

const char* SimRwCommandName(SimRwCommand c) {
    switch (c) {
    case SimRwCommand::RwRestart: return "RwRestart";
    case SimRwCommand::ProgramMode: return "ProgramMode";
    case SimRwCommand::RomVersion: return "RomVersion";
    case SimRwCommand::ModelName: return "ModelName";
    case SimRwCommand::OpModeQuery: return "OpModeQuery";
    case SimRwCommand::OpModeSet: return "OpModeSet";
    case SimRwCommand::Transmitter: return "Transmitter";
    case SimRwCommand::PowerQuery: return "PowerQuery";
    case SimRwCommand::EepromInit: return "EepromInit";
    case SimRwCommand::EepromRead: return "EepromRead";
    case SimRwCommand::EepromWrite: return "EepromWrite";
    case SimRwCommand::IfRestart: return "IfRestart";
    case SimRwCommand::IfRomVersion: return "IfRomVersion";
    case SimRwCommand::EspSysMode: return "EspSysMode";
    case SimRwCommand::EspUart: return "EspUart";
    case SimRwCommand::IfUnknown: return "IfUnknown";
    default: return "Unknown";
    }
}

SimRwCommand SimRwClassify(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    // Empty data counts as 0xFF, which matches no sub-command below, so such a frame ends as
    // Unknown or IfUnknown.
    const uint8_t sub = d.empty() ? 0xFF : d[0];
    if (f.command == CmdInterface) {
        if (sub == 0x0A) return SimRwCommand::IfRestart;
        if (sub == SubRomVersion) return SimRwCommand::IfRomVersion;
        // The size test keeps d[1] in range; 0x04 on its own ends as IfUnknown.
        if (sub == 0x04 && d.size() >= 2 && d[1] == 0x08) return SimRwCommand::EspSysMode;
        if (sub == 0x04 && d.size() >= 2 && d[1] == 0x01) return SimRwCommand::EspUart;
        return SimRwCommand::IfUnknown;
    }
    if (f.command == CmdAction) {
        // The length is part of the match: 0x00 or 0x10 with other than seven data bytes falls
        // through to Unknown.
        if (d.size() == 7 && (sub == SubOpMode || sub == OpModeStore)) return SimRwCommand::OpModeSet;
        switch (sub) {
        case SubRestart: return SimRwCommand::RwRestart;
        case SubProgramMode: return SimRwCommand::ProgramMode;
        case SubTransmitter: return SimRwCommand::Transmitter;
        case SubEepromInit: return SimRwCommand::EepromInit;
        case SubEepromBlock: return SimRwCommand::EepromWrite;
        default: return SimRwCommand::Unknown;
        }
    }
    if (f.command == CmdQuery) {
        switch (sub) {
        case SubRomVersion: return SimRwCommand::RomVersion;
        case SubModelName: return SimRwCommand::ModelName;
        case SubOpMode: return SimRwCommand::OpModeQuery;
        case SubPower: return SimRwCommand::PowerQuery;
        case 0x70:
        case 0x72:
        case 0x73:
        case 0x7C:
        case SubEepromBlock: return SimRwCommand::EepromRead;
        default: return SimRwCommand::Unknown;
        }
    }
    return SimRwCommand::Unknown;
}
