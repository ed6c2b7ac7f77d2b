/*
 * Builds the byte strings sent to the boot program and turns codes and numbers into text. Most
 * sized commands go through BootSizedFrame, which adds the size byte and the SUM; the programming
 * and memory-read frames are put together byte by byte. The functions share no state and do no
 * input or output, so the order of calls does not matter.
 */
#include "BootFrames.h"

namespace {
void PutBigEndian32(BootFrame& f, uint32_t v) {
    f.push_back(uint8_t(v >> 24));
    f.push_back(uint8_t(v >> 16));
    f.push_back(uint8_t(v >> 8));
    f.push_back(uint8_t(v));
}

// The SUM covers whatever the frame holds so far, so this has to be the last append.
void AppendSum(BootFrame& f) { f.push_back(BootSum(f)); }

// The lock-bit commands carry the low three address bytes after the area byte 01.
BootFrame LockBitFrame(uint8_t command, uint32_t address) {
    // The top address byte is dropped: 0xFFFEFFFF goes out as 01 FE FF FF.
    const uint8_t data[] = {0x01, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    return BootSizedFrame(command, data, sizeof data);
}
} // namespace

uint8_t BootSum(const uint8_t* data, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = uint8_t(sum + data[i]);
    // For 11 01 00 the sum is 0x12 and the SUM 0xEE; a sum of 0 gives 0x100, which the cast turns
    // into 0x00.
    return uint8_t(0x100 - sum);
}

BootFrame BootSingleFrame(uint8_t command) { return BootFrame{command}; }

BootFrame BootSizedFrame(uint8_t command, const uint8_t* data, size_t count) {
    BootFrame f;
    f.reserve(count + 3);
    f.push_back(command);
    // The size field is one byte, so count must not exceed 255; the largest passed in this file is
    // the 16-byte ID code.
    f.push_back(uint8_t(count));
    f.insert(f.end(), data, data + count);
    AppendSum(f);
    return f;
}

BootFrame BootSelectDeviceFrame(const std::string& deviceCode) {
    uint8_t code[4] = {0, 0, 0, 0};
    // A shorter code is padded with zero bytes and a longer one is cut after four, so the size
    // byte stays 04.
    for (size_t i = 0; i < 4 && i < deviceCode.size(); ++i) code[i] = uint8_t(deviceCode[i]);
    return BootSizedFrame(BootCmd::SelectDevice, code, sizeof code);
}

BootFrame BootSelectClockModeFrame(uint8_t mode) { return BootSizedFrame(BootCmd::SelectClockMode, &mode, 1); }

BootFrame BootSelectBitRateFrame(uint16_t bitRate100, uint16_t freq100, uint8_t ratio1, uint8_t ratio2) {
    // 19200 bit/s and 12.00 MHz arrive as 192 and 1200 and go out as 00 C0 04 B0.
    const uint8_t data[] = {uint8_t(bitRate100 >> 8),
                            uint8_t(bitRate100),
                            uint8_t(freq100 >> 8),
                            uint8_t(freq100),
                            0x02, // two multiplication ratios follow
                            ratio1,
                            ratio2};
    return BootSizedFrame(BootCmd::SelectBitRate, data, sizeof data);
}

BootFrame BootCheckIdCodeFrame(const std::array<uint8_t, BootIdCodeSize>& code) {
    return BootSizedFrame(BootCmd::CheckIdCode, code.data(), code.size());
}

BootFrame BootProgram256Frame(uint32_t address, const uint8_t* data) {
    BootFrame f;
    f.reserve(BootUnitSize + 6);
    f.push_back(BootCmd::Program256);
    PutBigEndian32(f, address);
    // The end frame is six bytes, 50 FF FF FF FF B4, and data may be null for it; for another
    // address data must point to 256 readable bytes.
    if (address != BootEndAddress) f.insert(f.end(), data, data + BootUnitSize);
    AppendSum(f);
    return f;
}

BootFrame BootEraseBlockFrame(uint8_t block) { return BootSizedFrame(BootCmd::EraseBlock, &block, 1); }

BootFrame BootEraseAtAddressFrame(uint32_t address) {
    const uint8_t data[] = {uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    return BootSizedFrame(BootCmd::EraseAtAddress, data, sizeof data);
}

BootFrame BootReadMemoryFrame(uint8_t area, uint32_t address, bool alternate, uint32_t size) {
    BootFrame f;
    f.reserve(12);
    f.push_back(alternate ? BootCmd::ReadMemoryAlternate : BootCmd::ReadMemory);
    f.push_back(0x09);
    f.push_back(area);
    PutBigEndian32(f, address);
    PutBigEndian32(f, size);
    AppendSum(f);
    return f;
}

BootFrame BootReadLockBitFrame(uint32_t address) { return LockBitFrame(BootCmd::ReadLockBit, address); }

BootFrame BootProgramLockBitFrame(uint32_t address) { return LockBitFrame(BootCmd::ProgramLockBit, address); }

const char* BootErrorText(uint8_t code) {
    switch (code) {
    case 0x00: return "エラーなし";
    case 0x11: return "サムチェックエラー";
    case 0x21: return "デバイスコード不一致エラー";
    case 0x22: return "クロックモード不一致エラー";
    case 0x24: return "ビットレート選択不可エラー";
    case 0x25: return "入力周波数エラー";
    case 0x26: return "逓倍比エラー";
    case 0x27: return "動作周波数エラー";
    case 0x29: return "ブロック番号エラー";
    case 0x2A: return "アドレスエラー";
    case 0x2B: return "データ長エラー";
    case 0x51: return "消去エラー";
    case 0x52: return "未消去エラー";
    case 0x53: return "書き込みエラー";
    case 0x54: return "選択処理エラー";
    case 0x80: return "コマンドエラー";
    case 0xFF: return "ビットレート合わせ込み確認エラー";
    default: return "????";
    }
}

// Kept apart from the error table because the same number means different things: 0x11 is a SUM
// error there and a wait for device selection here.
const char* BootStatusText(uint8_t code) {
    switch (code) {
    case 0x11: return "デバイス選択待ち";
    case 0x12: return "クロックモード選択待ち";
    case 0x13: return "ビットレート選択待ち";
    case 0x1F: return "書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）";
    case 0x31: return "ユーザ領域の消去中/ユーザブート領域の消去中";
    case 0x3F: return "書き込み消去ホストコマンド待ち";
    case 0x4F: return "書き込みデータ受信待ち";
    case 0x5F: return "消去ブロック指定待ち";
    default: return "????";
    }
}

std::string BootHex(uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s(size_t(digits), '0');
    // Digits are filled from the right, low four bits first, so a value too wide for digits loses
    // its top: 0x123 with 2 digits gives "23".
    for (int i = digits - 1; i >= 0; --i, value >>= 4) s[size_t(i)] = hex[value & 0x0F];
    return s;
}
