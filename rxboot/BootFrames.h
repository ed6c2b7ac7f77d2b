// Frames of the RX boot-mode protocol: the command and reply bytes, the SUM,
// one small pure builder per frame kind, and the boot program's error and
// status codes with the texts the tool shows for them. Multi-byte numbers go
// most significant byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using BootFrame = std::vector<uint8_t>;

// Command bytes.
namespace BootCmd {
constexpr uint8_t SupportedDeviceInquiry = 0x20;
constexpr uint8_t ClockModeInquiry = 0x21;
constexpr uint8_t RatioInquiry = 0x22;
constexpr uint8_t FrequencyInquiry = 0x23;
constexpr uint8_t UserBootAreaInquiry = 0x24;
constexpr uint8_t UserAreaInquiry = 0x25;
constexpr uint8_t ProgramSizeInquiry = 0x27;
constexpr uint8_t DataAreaAvailabilityInquiry = 0x2A;
constexpr uint8_t DataAreaInquiry = 0x2B;
constexpr uint8_t StatusInquiry = 0x4F;
constexpr uint8_t UserBootSumCheck = 0x4A;
constexpr uint8_t UserAreaSumCheck = 0x4B;
constexpr uint8_t DataAreaSumCheck = 0x61;

constexpr uint8_t SelectDevice = 0x10;
constexpr uint8_t SelectClockMode = 0x11;
constexpr uint8_t SelectBitRate = 0x3F;
constexpr uint8_t BitRateConfirm = 0x06;
constexpr uint8_t StateTransition = 0x40;
constexpr uint8_t CheckIdCode = 0x60;
constexpr uint8_t SelectUserBootProgramming = 0x42;
constexpr uint8_t SelectUserProgramming = 0x43;
constexpr uint8_t Program256 = 0x50;
constexpr uint8_t SelectErase = 0x48;
constexpr uint8_t EraseBlock = 0x58;
constexpr uint8_t EraseAtAddress = 0x59;
constexpr uint8_t UserBootBlankCheck = 0x4C;
constexpr uint8_t UserAreaBlankCheck = 0x4D;
constexpr uint8_t ReadMemory = 0x52;
constexpr uint8_t ReadMemoryAlternate = 0xFF;
constexpr uint8_t ReadLockBit = 0x71;
constexpr uint8_t ProgramLockBit = 0x77;
constexpr uint8_t EnableLockBit = 0x7A;
constexpr uint8_t DisableLockBit = 0x75;
constexpr uint8_t Reset = 0x9D;
constexpr uint8_t FlashCrc = 0x9F;

constexpr uint8_t MatchZero = 0x00;
constexpr uint8_t MatchEnd = 0x55;
} // namespace BootCmd

// Reply bytes.
namespace BootReply {
constexpr uint8_t Ack = 0x06;
constexpr uint8_t DeviceAckRx231 = 0x46;    // the RX231 acknowledges the device selection with 0x46
constexpr uint8_t IdAckOthers = 0x26;       // the RX630/RX63T acknowledge an ID code with 0x26
constexpr uint8_t StateIdCodeWanted = 0x16; // state transition: ID code protection is on
constexpr uint8_t StateReadyRx231 = 0x06;
constexpr uint8_t StateReadyOthers = 0x26;
constexpr uint8_t LockBitError = 0xF1; // error reply of the lock-bit status read
constexpr uint8_t LockBitUnlocked = 0x40;
constexpr uint8_t MatchZero = 0x00;
constexpr uint8_t MatchDone = 0xE6;
constexpr uint8_t MatchFailed = 0xFF;

constexpr uint8_t SupportedDevices = 0x30;
constexpr uint8_t ClockModes = 0x31;
constexpr uint8_t Ratios = 0x32;
constexpr uint8_t Frequencies = 0x33;
constexpr uint8_t UserBootAreas = 0x34;
constexpr uint8_t UserAreas = 0x35;
constexpr uint8_t ProgramSize = 0x37;
constexpr uint8_t DataAreaAvailability = 0x3A;
constexpr uint8_t DataAreas = 0x3B;
constexpr uint8_t Status = 0x5F;
constexpr uint8_t UserBootSum = 0x5A;
constexpr uint8_t UserAreaSum = 0x5B;
constexpr uint8_t DataAreaSum = 0x71;
constexpr uint8_t Memory = 0x52;
constexpr uint8_t FlashCrc = 0x9F;

constexpr uint8_t DataAreaPresent = 0x21;
} // namespace BootReply

// The address that ends a programming or an erase by address.
constexpr uint32_t BootEndAddress = 0xFFFFFFFFu;
// The block number that ends an erase by block.
constexpr uint8_t BootEndBlock = 0xFF;
// Bytes of one programming unit.
constexpr size_t BootUnitSize = 256;
// Bytes of an ID code.
constexpr size_t BootIdCodeSize = 16;
// The largest data reply: code, size, 255 data bytes, SUM.
constexpr size_t BootMaxReplyLength = 258;

// The SUM: two's complement of the 8-bit sum of `count` bytes, so that a
// whole frame including its SUM adds up to 0.
uint8_t BootSum(const uint8_t* data, size_t count);
inline uint8_t BootSum(const BootFrame& data) { return BootSum(data.data(), data.size()); }

// A one-byte command.
BootFrame BootSingleFrame(uint8_t command);
// command, size n, n data bytes, SUM.
BootFrame BootSizedFrame(uint8_t command, const uint8_t* data, size_t count);

// 10 04 c0 c1 c2 c3 SUM; the device code's four characters as they stand.
BootFrame BootSelectDeviceFrame(const std::string& deviceCode);
// 11 01 mode SUM.
BootFrame BootSelectClockModeFrame(uint8_t mode);
// 3F 07 BR(2) F(2) 02 r1 r2 SUM: bit rate in 100 bit/s, input clock in
// 0.01 MHz, then the two multiplication ratios.
BootFrame BootSelectBitRateFrame(uint16_t bitRate100, uint16_t freq100, uint8_t ratio1, uint8_t ratio2);
// 60 10 <16 code bytes> SUM.
BootFrame BootCheckIdCodeFrame(const std::array<uint8_t, BootIdCodeSize>& code);
// Where the secret bytes lie in the ID code frame: the code and the SUM that
// is made of it.
constexpr int BootIdCodeTraceStart = 2;
constexpr int BootIdCodeTraceLength = int(BootIdCodeSize) + 1;
// 50 A(4) <256 data bytes> SUM, or 50 FF FF FF FF SUM for the end address
// (the data is not read then); there is no size byte.
BootFrame BootProgram256Frame(uint32_t address, const uint8_t* data);
// 58 01 block SUM.
BootFrame BootEraseBlockFrame(uint8_t block);
// 59 04 A(4) SUM.
BootFrame BootEraseAtAddressFrame(uint32_t address);
// 52 09 area A(4) S(4) SUM, with FF in place of 52 when `alternate` is set.
BootFrame BootReadMemoryFrame(uint8_t area, uint32_t address, bool alternate, uint32_t size);
// 71 04 01 A23-16 A15-8 A7-0 SUM.
BootFrame BootReadLockBitFrame(uint32_t address);
// 77 04 01 A23-16 A15-8 A7-0 SUM.
BootFrame BootProgramLockBitFrame(uint32_t address);

// Texts of the boot program's error codes and status codes ("????" for a
// code that is not listed).
const char* BootErrorText(uint8_t code);
const char* BootStatusText(uint8_t code);

// Reads a most-significant-first number from reply bytes.
inline uint32_t BootBigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t BootBigEndian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// `digits` upper-case hexadecimal digits of `value` (addresses use eight).
std::string BootHex(uint32_t value, int digits);
