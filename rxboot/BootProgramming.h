// Erase, program and verify of the microcontroller's user area through its
// boot program, from the controller's firmware image. The top 16 KB of the
// user area (0xFFFFC000-0xFFFFFFFF) is neither erased nor programmed, and the
// result is confirmed by the device's CRC over the rest.
#pragma once

#include "FlashWrRXCont.h"

#include <cstdint>
#include <optional>

// The top of the user area that an update leaves alone.
constexpr uint32_t BootKeptTopStart = 0xFFFFC000u;
constexpr uint32_t BootKeptTopSize = 0x4000u;
// RX231: erase by address in 2 KB blocks from the top down, starting just
// below the kept top.
constexpr uint32_t BootRx231EraseBlockSize = 0x800u;
constexpr uint32_t BootRx231FirstEraseAddress = 0xFFFFB800u;
constexpr uint32_t BootRx231KeptBlocks = 8;
// RX630/RX63T: erase by block number. Numbered from the top of the user
// area down (blocks 0-7 of 4 KB, 8-23 of 8 KB, 24-29 of 16 KB), blocks 4 to
// 29 are 0xFFFC0000-0xFFFFBFFF: the 256 KB user area below the kept top,
// whatever the ROM size.
constexpr int BootFirstEraseBlock = 4;
constexpr int BootLastEraseBlock = 29;
constexpr uint32_t BootRx600EraseStart = 0xFFFC0000u;

// Enters the programming/erasure state; when the boot program asks for an ID
// code, IdCodeA of the deployment settings is tried, then IdCodeB.
int BootEnterProgramState(TFlashWrRXCont& c, int fCpuProg);
// Tries IdCodeA (fCpuProg set), then IdCodeB.
int BootTryIdCodes(TFlashWrRXCont& c, int fCpuProg, uint8_t status);
// Sends IdCodeA when `flag` is set, IdCodeB when clear; 1 without sending
// anything when `status` does not ask for an ID code. A code missing from the
// deployment settings, or not 16 printable characters, is not sent: the check
// fails with a forced log line.
int BootTryIdCode(TFlashWrRXCont& c, int flag, uint8_t status);

struct TBootWritePlan;

// Erases the user area below the kept top as `plan` says (the RX231 by
// address from 0xFFFFB800 down, the RX630/RX63T its blocks by number),
// unless it is blank already. Without a plan: as the ROM size alone gives it
// (BootRomSizePlan).
int BootEraseUserArea(TFlashWrRXCont& c, int fCpuProg);
int BootEraseUserArea(TFlashWrRXCont& c, int fCpuProg, const TBootWritePlan& plan);

// Programs every unit below the kept top that is not all 0xFF. With
// `showAddress` set, the address box of c.Progress shows each unit's address.
int BootProgramUserArea(TFlashWrRXCont& c, bool showAddress, int fCpuProg);

// Asks the device for its CRC (0x9F; the device's CRC-16 over its user area
// up to 0xFFFFBFFF): 1 with `crc` set when the answer came whole and began
// with 0x9F. Logs the debug line "CRC Data: 0x" and the CRC.
int BootReadFlashCrc(TFlashWrRXCont& c, uint16_t& crc);
// Asks the device for its CRC and compares it with the image CRC.
int CheckFlashCrc(TFlashWrRXCont& c);
// What a CRC check compared: the range, the CRC the run expects of it, and
// the device's answer (none without one).
struct TBootCrcCheck {
    uint32_t first = 0, last = 0;
    uint16_t expected = 0;
    std::optional<uint16_t> device;
};
// Asks the device for its CRC and compares it with the CRC of the plan's CRC
// range as the device holds it after the run (ImageCrcAsProgrammed).
int CheckFlashCrc(TFlashWrRXCont& c, const TBootWritePlan& plan, TBootCrcCheck* check = nullptr);

// 1 when some byte is not 0xFF (the unit needs programming).
int HasProgramData(const uint8_t* bytes, int count);
