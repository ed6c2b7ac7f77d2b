/*
 * Computes the 16-bit CRC of the firmware image and reads, writes and checks the image by MCU
 * address. Everything rests on one rule: the end of ImageBuffer is pinned to 0xFFFFFFFF, so its
 * size alone decides which address offset 0 stands for. Addresses the buffer doesn't hold count as
 * 0xFF, both in the reads and in the CRCs. ImageStart only marks where the selected range begins;
 * moving it shifts no bytes, which is why image data can end up below it and has to be looked for
 * separately.
 */
#include "ImageCrc.h"

#include "ImageAccess.h"

#include "FlashWrRXCont.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace {

// The standard table of the reflected polynomial 0x8408: entry i is i shifted
// right eight times, each time XOR 0x8408 when the bit shifted out was 1.
constexpr std::array<uint16_t, 256> Crc16Table = {
    0x0000, 0x1189, 0x2312, 0x329B, 0x4624, 0x57AD, 0x6536, 0x74BF, 0x8C48, 0x9DC1, 0xAF5A, 0xBED3, 0xCA6C, 0xDBE5,
    0xE97E, 0xF8F7, 0x1081, 0x0108, 0x3393, 0x221A, 0x56A5, 0x472C, 0x75B7, 0x643E, 0x9CC9, 0x8D40, 0xBFDB, 0xAE52,
    0xDAED, 0xCB64, 0xF9FF, 0xE876, 0x2102, 0x308B, 0x0210, 0x1399, 0x6726, 0x76AF, 0x4434, 0x55BD, 0xAD4A, 0xBCC3,
    0x8E58, 0x9FD1, 0xEB6E, 0xFAE7, 0xC87C, 0xD9F5, 0x3183, 0x200A, 0x1291, 0x0318, 0x77A7, 0x662E, 0x54B5, 0x453C,
    0xBDCB, 0xAC42, 0x9ED9, 0x8F50, 0xFBEF, 0xEA66, 0xD8FD, 0xC974, 0x4204, 0x538D, 0x6116, 0x709F, 0x0420, 0x15A9,
    0x2732, 0x36BB, 0xCE4C, 0xDFC5, 0xED5E, 0xFCD7, 0x8868, 0x99E1, 0xAB7A, 0xBAF3, 0x5285, 0x430C, 0x7197, 0x601E,
    0x14A1, 0x0528, 0x37B3, 0x263A, 0xDECD, 0xCF44, 0xFDDF, 0xEC56, 0x98E9, 0x8960, 0xBBFB, 0xAA72, 0x6306, 0x728F,
    0x4014, 0x519D, 0x2522, 0x34AB, 0x0630, 0x17B9, 0xEF4E, 0xFEC7, 0xCC5C, 0xDDD5, 0xA96A, 0xB8E3, 0x8A78, 0x9BF1,
    0x7387, 0x620E, 0x5095, 0x411C, 0x35A3, 0x242A, 0x16B1, 0x0738, 0xFFCF, 0xEE46, 0xDCDD, 0xCD54, 0xB9EB, 0xA862,
    0x9AF9, 0x8B70, 0x8408, 0x9581, 0xA71A, 0xB693, 0xC22C, 0xD3A5, 0xE13E, 0xF0B7, 0x0840, 0x19C9, 0x2B52, 0x3ADB,
    0x4E64, 0x5FED, 0x6D76, 0x7CFF, 0x9489, 0x8500, 0xB79B, 0xA612, 0xD2AD, 0xC324, 0xF1BF, 0xE036, 0x18C1, 0x0948,
    0x3BD3, 0x2A5A, 0x5EE5, 0x4F6C, 0x7DF7, 0x6C7E, 0xA50A, 0xB483, 0x8618, 0x9791, 0xE32E, 0xF2A7, 0xC03C, 0xD1B5,
    0x2942, 0x38CB, 0x0A50, 0x1BD9, 0x6F66, 0x7EEF, 0x4C74, 0x5DFD, 0xB58B, 0xA402, 0x9699, 0x8710, 0xF3AF, 0xE226,
    0xD0BD, 0xC134, 0x39C3, 0x284A, 0x1AD1, 0x0B58, 0x7FE7, 0x6E6E, 0x5CF5, 0x4D7C, 0xC60C, 0xD785, 0xE51E, 0xF497,
    0x8028, 0x91A1, 0xA33A, 0xB2B3, 0x4A44, 0x5BCD, 0x6956, 0x78DF, 0x0C60, 0x1DE9, 0x2F72, 0x3EFB, 0xD68D, 0xC704,
    0xF59F, 0xE416, 0x90A9, 0x8120, 0xB3BB, 0xA232, 0x5AC5, 0x4B4C, 0x79D7, 0x685E, 0x1CE1, 0x0D68, 0x3FF3, 0x2E7A,
    0xE70E, 0xF687, 0xC41C, 0xD595, 0xA12A, 0xB0A3, 0x8238, 0x93B1, 0x6B46, 0x7ACF, 0x4854, 0x59DD, 0x2D62, 0x3CEB,
    0x0E70, 0x1FF9, 0xF78F, 0xE606, 0xD49D, 0xC514, 0xB1AB, 0xA022, 0x92B9, 0x8330, 0x7BC7, 0x6A4E, 0x58D5, 0x495C,
    0x3DE3, 0x2C6A, 0x1EF1, 0x0F78,
};

// Entry 1 by hand: 0x0001 gives 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624, 0x2312 and, after
// the eighth shift, 0x1189.
static_assert(Crc16Table[1] == 0x1189 && Crc16Table[2] == 0x2312 && Crc16Table[3] == 0x329B &&
              Crc16Table[255] == 0x0F78);

constexpr uint64_t AddressSpaceEnd = 0x100000000ull; // one past MCU address 0xFFFFFFFF

// Lets a long erased stretch go through the CRC in pieces without allocating a buffer of its
// length.
constexpr std::array<uint8_t, 4096> Erased = [] {
    std::array<uint8_t, 4096> a{};
    a.fill(0xFF);
    return a;
}();

} // namespace

// The start value and the final inversion are left to the caller, so a range may be fed in
// consecutive pieces by passing each result on as reg. A count of 0 returns reg unchanged.
uint16_t CalcCrc16(const uint8_t* data, size_t count, uint16_t reg) {
    for (size_t i = 0; i < count; ++i) {
        // From 0xFFFF, a first 0xFF byte selects entry 0 and leaves 0x00FF; a second one leaves
        // 0x0000.
        const uint8_t index = static_cast<uint8_t>((reg ^ data[i]) & 0xFF);
        reg = static_cast<uint16_t>(Crc16Table[index] ^ (reg >> 8));
    }
    return reg;
}

uint64_t ImageBufferStart(const TFlashWrRXCont& c) { return AddressSpaceEnd - c.ImageBuffer.size(); }

// When CrcEnd lies below ImageStart nothing is covered and the result is 0. The CRC occupies the
// low 16 bits.
uint32_t ImageCrc(TFlashWrRXCont& c) {
    uint16_t reg = 0xFFFF;
    if (c.CrcEnd >= c.ImageStart) {
        // Coverage ImageStart..CrcEnd. Whatever of it lies in the buffer is
        // read in place; addresses below the buffer's first one (a ROM size
        // whose range is longer than the buffer) count as erased flash, the
        // same rule as ReadImageBytes, so the buffer is never read past.
        const uint64_t first = c.ImageStart;
        const uint64_t last = uint64_t(c.CrcEnd) + 1; // one past the end
        const uint64_t bufFirst = ImageBufferStart(c);
        // With ImageStart 0xFFF80000 and a 256 KB buffer, 0x40000 erased bytes (64 blocks) come
        // first. The min keeps coverage that ends below the buffer entirely erased.
        const uint64_t erasedEnd = std::min(last, std::max(first, bufFirst));
        for (uint64_t left = erasedEnd - first; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, Erased.size()));
            reg = CalcCrc16(Erased.data(), n, reg);
            left -= n;
        }
        // Without this test, coverage ending below the buffer would make the offset wrap.
        if (erasedEnd < last)
            reg = CalcCrc16(c.ImageBuffer.data() + (erasedEnd - bufFirst), size_t(last - erasedEnd), reg);
    }
    return uint32_t(reg ^ 0xFFFFu);
}

// Unlike ImageCrc, this takes its range from the caller, `last` included, and counts everything
// below ImageStart as 0xFF even where the buffer holds data.
uint16_t ImageCrcAsProgrammed(const TFlashWrRXCont& c, uint32_t first, uint32_t last) {
    uint16_t reg = 0xFFFF;
    std::array<uint8_t, 4096> chunk{};
    // The counter is 64-bit because with last at 0xFFFFFFFF a 32-bit one would wrap to 0 and never
    // leave the loop.
    for (uint64_t a = first; a <= last;) {
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), uint64_t(last) - a + 1));
        if (a + n <= c.ImageStart) {
            reg = CalcCrc16(Erased.data(), n, reg);
        } else {
            ReadImageBytes(c, uint32_t(a), chunk.data(), n);
            // The part of the chunk below ImageStart is never programmed.
            if (a < c.ImageStart) std::fill_n(chunk.begin(), size_t(c.ImageStart - a), uint8_t(0xFF));
            reg = CalcCrc16(chunk.data(), n, reg);
        }
        a += n;
    }
    return uint16_t(reg ^ 0xFFFFu);
}

void ReadImageBytes(const TFlashWrRXCont& c, uint32_t address, uint8_t* out, size_t count) {
    std::fill(out, out + count, uint8_t(0xFF));
    // Addresses as 64-bit numbers, so that a range running past 0xFFFFFFFF
    // does not wrap to 0x00000000.
    const uint64_t first = address;
    const uint64_t last = first + count; // one past the end
    const uint64_t bufFirst = ImageBufferStart(c);
    const uint64_t from = std::max(first, bufFirst);
    const uint64_t to = std::min(last, AddressSpaceEnd);
    // Four bytes from 0xFFFBFFFE with a 256 KB buffer: out[0..1] stay 0xFF and out[2..3] get the
    // buffer's first two bytes.
    if (from < to) std::copy_n(c.ImageBuffer.data() + (from - bufFirst), size_t(to - from), out + (from - first));
}

void WriteImageBytes(TFlashWrRXCont& c, uint32_t address, const uint8_t* data, size_t count) {
    const uint64_t first = address;
    const uint64_t last = std::min<uint64_t>(first + count, AddressSpaceEnd);
    // Leaves before the buffer can grow when there is nothing to write.
    if (first >= last) return;
    const uint64_t bufFirst = ImageBufferStart(c);
    // Inserting in front keeps every existing byte at its address, since the end is fixed. It can
    // move the storage, so data must not point into ImageBuffer, and the next line must ask for
    // the start again instead of using bufFirst.
    if (first < bufFirst) c.ImageBuffer.insert(c.ImageBuffer.begin(), size_t(bufFirst - first), uint8_t(0xFF));
    std::copy_n(data, size_t(last - first), c.ImageBuffer.begin() + std::ptrdiff_t(first - ImageBufferStart(c)));
}

void LoadEmbeddedImage(TFlashWrRXCont& c, const uint8_t* data, size_t size, bool demo) {
    // Clearing first keeps bytes of an earlier image from surviving around a shorter one.
    std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
    // The image belongs to the addresses it was built for, not to the start
    // of whatever range the ROM size gives.
    WriteImageBytes(c, BuiltInImageStart, data, size);
    c.ImageLoaded = true;
    c.ImageIsDemo = demo;
}

TImageOutside ImageDataOutsideRange(const TFlashWrRXCont& c) {
    TImageOutside r;
    const uint64_t bufFirst = ImageBufferStart(c);
    // Also keeps the subtraction below from wrapping.
    if (bufFirst >= c.ImageStart) return r;
    const auto begin = c.ImageBuffer.begin();
    const auto end = begin + std::ptrdiff_t(uint64_t(c.ImageStart) - bufFirst);
    const auto isData = [](uint8_t b) { return b != 0xFF; };
    const auto lo = std::find_if(begin, end, isData);
    if (lo == end) return r;
    // Searches backwards and always succeeds, because lo itself is data; a single data byte gives
    // first equal to last.
    const auto hi = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(lo), isData);
    r.any = true;
    r.first = uint32_t(bufFirst + uint64_t(lo - begin));
    // base() points one past the byte found, hence the -1. With the buffer at 0xFFFC0000 and data
    // at offsets 0x10 and 0x20, the result is 0xFFFC0010 to 0xFFFC0020, whatever lies between.
    r.last = uint32_t(bufFirst + uint64_t(hi.base() - 1 - begin));
    return r;
}

std::string ImageOutsideRangeLine(const TFlashWrRXCont& c) {
    const TImageOutside out = ImageDataOutsideRange(c);
    if (!out.any) return {};
    // May be null; the message then drops both the size and the space before it.
    const char* size = RomSizeText(c.Settings.fROMSize);
    char line[320];
    std::snprintf(line, sizeof line,
                  "ROMデータの %08X-%08X は、ROMサイズ%s%s の範囲 %08X-%08X の外にあるため書き込めません。"
                  "ROMサイズの設定を確認してください",
                  unsigned(out.first), unsigned(out.last), size ? " " : "", size ? size : "", unsigned(c.ImageStart),
                  unsigned(c.ImageEnd));
    return line;
}
