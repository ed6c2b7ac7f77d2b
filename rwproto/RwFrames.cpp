/*
 * Turns commands into byte frames and picks values out of replies, without any input or output of
 * its own. The command builders only choose a command byte and data bytes; BuildRwFrame puts the
 * envelope and the sum around them. The reply readers check the length before they index, so a
 * reply that is too short gives false, zeros or a shorter text instead of a read past its end.
 */
#include "RwFrames.h"

#include <algorithm>

namespace {
constexpr uint8_t SubRestartReaderWriter = 0x9D;
constexpr uint8_t SubRestartIfBoard = 0x0A;
constexpr uint8_t SubRomVersion = 0x90;
constexpr uint8_t SubModelName = 0x93;
constexpr uint8_t SubProgramMode = 0x9B;
constexpr uint8_t SubEspParam = 0x04;
constexpr uint8_t EspParamSysMode = 0x08;
constexpr uint8_t EspParamUart = 0x01;
constexpr uint8_t SubOperationMode = 0x00;
constexpr uint8_t OperationModeOption = 0x10;
constexpr uint8_t OperationModeMarker = 0x01;
constexpr uint8_t SubTransmitter = 0x9E;
constexpr uint8_t SubInitEeprom = 0x71;
constexpr uint8_t InitEepromScanMode = 0x01;
constexpr uint8_t SubEepromWrite = 0x83;
constexpr uint8_t SubEepromBlockRead = 0x83; // the one read that names its block
} // namespace

uint8_t FrameSum(std::span<const uint8_t> frame) {
    // Without byte 3 there is no N to read, so whatever is present is summed.
    if (frame.size() < 4) {
        uint8_t sum = 0;
        for (uint8_t b : frame) sum = uint8_t(sum + b);
        return sum;
    }
    // N + 5 counts STX, address, command, N, the data and ETX. The minimum keeps the loop inside a
    // frame whose N promises more bytes than it has.
    const size_t end = std::min(frame.size(), size_t(frame[3]) + 5);
    uint8_t sum = 0;
    for (size_t i = 0; i < end; ++i) sum = uint8_t(sum + frame[i]);
    return sum;
}

RwBytes BuildRwFrame(uint8_t command, std::span<const uint8_t> data) {
    RwBytes f;
    f.reserve(data.size() + 7);
    f.push_back(RwStx);
    f.push_back(RwAddress);
    f.push_back(command);
    // The size is narrowed to one byte, so 256 data bytes would be announced as 0; hence the
    // caller's limit of 255.
    f.push_back(uint8_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(RwEtx);
    // ETX must already be in place, as the sum includes it. The restart frame 02 00 4E 01 9D 03
    // gets the sum F1, then CR.
    f.push_back(FrameSum(f));
    f.push_back(RwCr);
    return f;
}

namespace {
RwBytes Frame(uint8_t command, std::initializer_list<uint8_t> data) {
    // The span points into the caller's list, which lives until the call ends; BuildRwFrame copies
    // the bytes before that.
    return BuildRwFrame(command, std::span<const uint8_t>(data.begin(), data.size()));
}
} // namespace

RwBytes RestartReaderWriterFrame() { return Frame(RwCmdAction, {SubRestartReaderWriter}); }
RwBytes RestartIfBoardFrame() { return Frame(RwCmdInterface, {SubRestartIfBoard}); }
RwBytes RomVersionQueryFrame() { return Frame(RwCmdQuery, {SubRomVersion, 0x00}); }
RwBytes IfRomVersionQueryFrame() { return Frame(RwCmdInterface, {SubRomVersion, 0x00}); }
RwBytes ModelNameQueryFrame() { return Frame(RwCmdQuery, {SubModelName}); }

RwBytes ProgramModeFrame(const std::string& guardCode) {
    RwBytes data{SubProgramMode};
    // The code lands at frame byte 5, behind the four header bytes and the sub-command; nine
    // digits make N 10.
    data.insert(data.end(), guardCode.begin(), guardCode.end());
    return BuildRwFrame(RwCmdAction, data);
}

RwBytes EspSysModeFrame() { return Frame(RwCmdInterface, {SubEspParam, EspParamSysMode, 0x01}); }

RwBytes EspUartFrame(uint8_t code1, uint8_t code2, uint8_t param) {
    // code1 fills the low four bits and code2 the high four: 3 and 2 give 0x23. A code1 of 16 or
    // more would spill into code2's bits.
    return Frame(RwCmdInterface, {SubEspParam, EspParamUart, uint8_t(code1 | (code2 << 4)), param});
}

RwBytes OperationModeQueryFrame() { return Frame(RwCmdQuery, {SubOperationMode}); }

RwBytes OperationModeSetFrame(uint8_t mode1, uint8_t mode2, bool option, uint16_t word, uint8_t flags) {
    // `word` goes out high byte first, 0x1234 as 12 34, the opposite of the order in which the
    // power values are read.
    return Frame(RwCmdAction, {option ? OperationModeOption : uint8_t(0x00), mode1, mode2, flags, OperationModeMarker,
                               uint8_t(word >> 8), uint8_t(word & 0xFF)});
}

RwBytes TransmitterFrame(uint8_t value) { return Frame(RwCmdAction, {SubTransmitter, value}); }

RwBytes InitEepromFrame(bool scanMode) {
    return scanMode ? Frame(RwCmdAction, {SubInitEeprom, InitEepromScanMode}) : Frame(RwCmdAction, {SubInitEeprom});
}

uint8_t EepromReadSubCommand(uint8_t block) {
    switch (block) {
    case 0: return 0x70;
    case 1: return 0x72;
    case 2: return 0x73;
    case 3:
    case 254:
    case 255: return SubEepromBlockRead;
    default: return 0x7C;
    }
}

RwBytes EepromReadFrame(uint8_t block, uint8_t start, uint8_t words) {
    const uint8_t sub = EepromReadSubCommand(block);
    // Only sub-command 0x83 is followed by the block number, giving four data bytes. Blocks 0 to 2
    // are told apart by the sub-command itself, and the frame for a block that falls to 0x7C does
    // not carry its number.
    if (sub == SubEepromBlockRead) return Frame(RwCmdQuery, {sub, block, start, words});
    return Frame(RwCmdQuery, {sub, start, words});
}

RwBytes EepromWriteFrame(uint8_t block, uint8_t start, std::span<const uint8_t> data) {
    // The word count comes from the data size, so the size must be even: 124 bytes give a count of
    // 62 and an N of 128.
    RwBytes d{SubEepromWrite, block, start, uint8_t(data.size() / 2)};
    d.insert(d.end(), data.begin(), data.end());
    return BuildRwFrame(RwCmdAction, d);
}

bool ReplyAccepted(std::span<const uint8_t> reply) { return reply.size() >= 3 && reply[2] == RwStatusAccepted; }

std::string ReplyText(std::span<const uint8_t> reply) {
    std::string text;
    for (int i = 0; i < RwTextLength && size_t(RwTextOffset + i) < reply.size(); ++i) {
        const uint8_t b = reply[RwTextOffset + i];
        if (b == 0) break;
        text += char(b);
    }
    return text;
}

TOpModeReply ReadOpModeReply(std::span<const uint8_t> reply) {
    TOpModeReply r;
    if (reply.size() < 8) return r;
    r.mode1 = reply[5];
    r.mode2 = reply[6];
    r.flags = reply[7];
    return r;
}

bool EepromEchoMatches(std::span<const uint8_t> r, uint8_t sub, uint8_t start, uint8_t words) {
    // Byte 0 is the reply's length byte and is not compared; the echo proper starts at byte 1.
    return r.size() >= size_t(RwEepromEchoLength) && r[1] == sub && r[2] == start && r[3] == words;
}

TPowerValues ReadPowerReply(std::span<const uint8_t> r) {
    TPowerValues v;
    // A short reply leaves both values at 0. SetPowerReference then stores 250, because 0 lies
    // below the accepted range.
    if (r.size() < 7) return v;
    v.power = uint16_t(r[3] | (r[4] << 8));
    v.reference = uint16_t(r[5] | (r[6] << 8));
    return v;
}
