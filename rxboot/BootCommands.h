// The boot program's commands, one operation each. Every one empties the
// receive ring, sends its frame in one write and reads the reply with one
// reader; 1 means success, 0 failure. None logs a line of its own apart from
// the error-code line of the readers.
#pragma once

#include "FlashWrRXCont.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Inquiries: the reply (code, size, data, SUM) goes into `buffer`, which
// must hold at least 258 bytes; `length` gets size + 3.
int BootSupportedDeviceInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootClockModeInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootRatioInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootFrequencyInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootUserBootAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootUserAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootProgramSizeInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootDataAreaAvailabilityInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootDataAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootStatusInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootUserBootSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootUserAreaSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);
int BootDataAreaSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length);

// Device selection with a four-character device code. An RX231
// (fCPUType 5) acknowledges with 0x46, the others with 0x06.
int BootSelectDevice(TFlashWrRXCont& c, const std::string& deviceCode);
int BootSelectClockMode(TFlashWrRXCont& c, uint8_t mode);
// New bit rate (in 100 bit/s, input clock in 0.01 MHz, two ratios), then the
// confirmation byte 0x06 after the boot program has switched its UART. The
// tool's own port keeps its rate, so the rate asked for must be that rate.
int BootSelectBitRate(TFlashWrRXCont& c, uint16_t bitRate100, uint16_t freq100, uint8_t ratio1, uint8_t ratio2);
// Transition to the programming/erasure state. `status` gets the byte the
// boot program answered (0 without an answer): 0x16 asks for an ID code.
int BootStateTransition(TFlashWrRXCont& c, uint8_t& status);
// ID code check; an RX231 acknowledges with 0x06, the others with 0x26. The
// code is masked in the transmit trace.
int BootCheckIdCode(TFlashWrRXCont& c, const std::array<uint8_t, 16>& code);
int BootSelectUserBootProgramming(TFlashWrRXCont& c);
int BootSelectUserProgramming(TFlashWrRXCont& c);
// Programs 256 bytes at `address`; for 0xFFFFFFFF (the end of programming)
// only the address is sent and `data` is not read.
int BootProgram256(TFlashWrRXCont& c, uint32_t address, const uint8_t* data);
int BootSelectErase(TFlashWrRXCont& c);
// Block 0xFF ends an erase by block.
int BootEraseBlock(TFlashWrRXCont& c, uint8_t block);
// Address 0xFFFFFFFF ends an erase by address.
int BootEraseAtAddress(TFlashWrRXCont& c, uint32_t address);
int BootUserBootBlankCheck(TFlashWrRXCont& c);
int BootUserAreaBlankCheck(TFlashWrRXCont& c);
// Memory read into ReplyBuffer (data from offset 5). With `alternate` set the
// command byte is 0xFF instead of 0x52; the reply is read the same way.
int BootReadMemory(TFlashWrRXCont& c, uint8_t area, uint32_t address, int alternate, int& length, uint32_t size);
// Lock-bit status of the block holding `address`: bit 6 set = unlocked.
int BootReadLockBit(TFlashWrRXCont& c, uint32_t address, uint8_t& status);
int BootProgramLockBit(TFlashWrRXCont& c, uint32_t address);
int BootEnableLockBit(TFlashWrRXCont& c);
int BootDisableLockBit(TFlashWrRXCont& c);
// Tells the boot program to restart the microcontroller; the answer is not
// reported (the device restarts either way).
void BootReset(TFlashWrRXCont& c);
