// The commands the simulated reader/writer and its interface board tell
// apart: their command and sub-command bytes, and the kinds that faults and
// the devices' own logs name.
#pragma once

#include "SimRwFrame.h"

#include <cstdint>

namespace simrw {
inline constexpr uint8_t CmdQuery = 0x4F;
inline constexpr uint8_t CmdAction = 0x4E;
inline constexpr uint8_t CmdInterface = 0x45;

inline constexpr uint8_t SubRestart = 0x9D;
inline constexpr uint8_t SubProgramMode = 0x9B;
inline constexpr uint8_t SubRomVersion = 0x90;
inline constexpr uint8_t SubModelName = 0x93;
inline constexpr uint8_t SubOpMode = 0x00;
inline constexpr uint8_t OpModeStore = 0x10;
inline constexpr uint8_t SubTransmitter = 0x9E;
inline constexpr uint8_t SubPower = 0x84;
inline constexpr uint8_t SubEepromInit = 0x71;
inline constexpr uint8_t SubEepromBlock = 0x83;
} // namespace simrw

enum class SimRwCommand {
    Unknown,
    RwRestart,
    ProgramMode,
    RomVersion,
    ModelName,
    OpModeQuery,
    OpModeSet,
    Transmitter,
    PowerQuery,
    EepromInit,
    EepromRead,
    EepromWrite,
    IfRestart,
    IfRomVersion,
    EspSysMode,
    EspUart,
    IfUnknown,
};
const char* SimRwCommandName(SimRwCommand c);
SimRwCommand SimRwClassify(const SimRwFrame& f);
