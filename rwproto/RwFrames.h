// Frames of the reader/writer command protocol: one small pure builder per
// frame kind and one reader per reply kind. Waiting and the port stay outside.
//
// Command frame: STX, address 0x00, command, N, N data bytes, ETX, sum, CR.
// The sum is the low byte of the plain sum of STX up to and including ETX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using RwBytes = std::vector<uint8_t>;

inline constexpr uint8_t RwStx = 0x02;
inline constexpr uint8_t RwEtx = 0x03;
inline constexpr uint8_t RwCr = 0x0D;
inline constexpr uint8_t RwAddress = 0x00;

// Command bytes: queries, actions of the reader/writer, the interface board.
inline constexpr uint8_t RwCmdQuery = 0x4F;     // "O"
inline constexpr uint8_t RwCmdAction = 0x4E;    // "N"
inline constexpr uint8_t RwCmdInterface = 0x45; // "E"

// The status byte of a reply that accepts the command ("0").
inline constexpr uint8_t RwStatusAccepted = 0x30;

// Frame length for N data bytes.
constexpr int RwFrameLength(int n) { return n + 7; }
// The most data bytes a frame can carry (N is one byte).
inline constexpr int RwMaxData = 255;
// The most words one EEPROM write can carry: 2n + 4 data bytes must fit N.
inline constexpr int RwMaxEepromWriteWords = 125;
// The length of the program-mode guard code.
inline constexpr int RwGuardCodeLength = 9;
// Where the guard code sits in the program-mode frame (after STX, address,
// command, N and the sub-command).
inline constexpr int RwGuardCodeOffset = 5;

// Sum of bytes 0 .. N + 4 of `frame`, N read from byte 3. A frame cut short
// is summed as far as it goes.
uint8_t FrameSum(std::span<const uint8_t> frame);

// Any command with its data (at most RwMaxData bytes; the caller checks).
RwBytes BuildRwFrame(uint8_t command, std::span<const uint8_t> data);

// --- reader/writer and interface-board identification, restarts, program mode
RwBytes RestartReaderWriterFrame();
RwBytes RestartIfBoardFrame();
RwBytes RomVersionQueryFrame();
RwBytes IfRomVersionQueryFrame();
RwBytes ModelNameQueryFrame();
// `guardCode`: nine ASCII digits (the caller checks).
RwBytes ProgramModeFrame(const std::string& guardCode);

// --- module configuration
RwBytes EspSysModeFrame();
// code1 and code2 below 16 (the caller checks).
RwBytes EspUartFrame(uint8_t code1, uint8_t code2, uint8_t param);
RwBytes OperationModeQueryFrame();
RwBytes OperationModeSetFrame(uint8_t mode1, uint8_t mode2, bool option, uint16_t word, uint8_t flags);
RwBytes TransmitterFrame(uint8_t value);

// --- EEPROM
RwBytes InitEepromFrame(bool scanMode);
// The read sub-command of a block (0x70, 0x72, 0x73, 0x83 or 0x7C).
uint8_t EepromReadSubCommand(uint8_t block);
RwBytes EepromReadFrame(uint8_t block, uint8_t start, uint8_t words);
// `data` holds 2 * words bytes; words at most RwMaxEepromWriteWords (the caller checks).
RwBytes EepromWriteFrame(uint8_t block, uint8_t start, std::span<const uint8_t> data);
// The query of the measured power values (through the pass-through command).
inline constexpr uint8_t RwPowerQueryData[] = {0x84, 0x00};
inline constexpr int RwPowerReplyLength = 15;

// --- replies. Offsets count from the reply's STX.

// Whether a reply's status byte (byte 2) says "accepted".
bool ReplyAccepted(std::span<const uint8_t> reply);

// Reply length of the ROM version and model name queries, and where their
// nine text bytes start.
inline constexpr int RwTextReplyLength = 17;
inline constexpr int RwTextOffset = 5;
inline constexpr int RwTextLength = 9;
// The nine text bytes as text: up to the first zero byte.
std::string ReplyText(std::span<const uint8_t> reply);

inline constexpr int RwOpModeReplyLength = 16;
struct TOpModeReply {
    uint8_t mode1 = 0;
    uint8_t mode2 = 0;
    uint8_t flags = 0;
};
// Bytes 5, 6 and 7 of the operation-mode reply (needs 8 bytes).
TOpModeReply ReadOpModeReply(std::span<const uint8_t> reply);

inline constexpr int RwProgramModeReplyLength = 6;

// Acknowledgement lengths (STX, address, status, ..., ETX, sum, CR).
inline constexpr int RwIfRestartReplyLength = 8;
inline constexpr int RwEspReplyLength = 9;
inline constexpr int RwModeSetReplyLength = 7;
inline constexpr int RwTransmitterReplyLength = 9;
inline constexpr int RwInitEepromReplyLength = 8;
inline constexpr int RwEepromWriteReplyLength = 8;
// Bytes an acknowledgement wait takes: STX, address, status.
inline constexpr int RwAckHeadLength = 3;

// EEPROM block read reply: STX, address, status, length, sub-command, start,
// count, 2 * count data bytes, ETX, sum, CR.
constexpr int EepromReadReplyLength(int words) { return 2 * words + 10; }
// Whether the reply bytes after the status (length, sub-command, start,
// count) echo the sub-command, start and count of the read.
inline constexpr int RwEepromEchoLength = 4;
bool EepromEchoMatches(std::span<const uint8_t> afterStatus, uint8_t sub, uint8_t start, uint8_t words);

// The power values of the power query, read from the pass-through reply bytes
// (the reply after its first three bytes): power at 3-4, reference at 5-6,
// low byte first.
struct TPowerValues {
    uint16_t power = 0;
    uint16_t reference = 0;
};
TPowerValues ReadPowerReply(std::span<const uint8_t> passThroughReply);
