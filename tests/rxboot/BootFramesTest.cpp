// Boot-mode frames against byte vectors written down by hand.
#include "BootConnect.h"
#include "BootFrames.h"

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<uint8_t>;
}

// The SUM is the byte that brings the total to a multiple of 256: 0x59 + 0x04 + 4 * 0xFF = 0x459,
// which leaves 0xA7. Where the total is a multiple already, as for no bytes or a lone 0x00, the
// result is 0x00, not 256.
TEST(BootSum, KnownFrames) {
    struct Case {
        Bytes bytes;
        uint8_t sum;
    };
    const Case cases[] = {
        {{0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01}, 0xF5},
        {{0x59, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}, 0xA7},
        {{0x50, 0xFF, 0xFF, 0xFF, 0xFF}, 0xB4},
        {{0x10, 0x04, 0x38, 0x61, 0x30, 0x32}, 0xF1},
        {{}, 0x00},
        {{0x00}, 0x00},
        {{0x01}, 0xFF},
    };
    for (const auto& k : cases)
        EXPECT_EQ(BootSum(k.bytes.data(), k.bytes.size()), k.sum) << int(k.bytes.size());
}

TEST(BootFrames, BuiltFrames) {
    struct Case {
        const char* what;
        Bytes built;
        Bytes expected;
    };
    // The address 0xFFFFFFFF makes a six-byte frame without data, so these bytes stay unset and
    // must not reach the frame. The last row passes a null pointer for the same reason.
    uint8_t ignored[256];
    // The size byte counts what lies between it and the SUM: 0x09 in the memory read is the
    // leading 1, four address bytes and four length bytes. The 0x50 frames have no size byte. The
    // lock bit read sends 0x01 and only three bytes more, so its address does not go out whole.
    const Case cases[] = {
        {"device RX231", BootSelectDeviceFrame("8a02"), {0x10, 0x04, 0x38, 0x61, 0x30, 0x32, 0xF1}},
        {"device RX630", BootSelectDeviceFrame("7505"), {0x10, 0x04, 0x37, 0x35, 0x30, 0x35, 0x1B}},
        {"clock mode 0", BootSelectClockModeFrame(0), {0x11, 0x01, 0x00, 0xEE}},
        {"bit rate RX231",
         BootSelectBitRateFrame(192, 0, 2, 1),
         {0x3F, 0x07, 0x00, 0xC0, 0x00, 0x00, 0x02, 0x02, 0x01, 0xF5}},
        {"bit rate 13.56 MHz",
         BootSelectBitRateFrame(192, 1356, 4, 2),
         {0x3F, 0x07, 0x00, 0xC0, 0x05, 0x4C, 0x02, 0x04, 0x02, 0xA1}},
        {"erase end", BootEraseBlockFrame(0xFF), {0x58, 0x01, 0xFF, 0xA8}},
        {"erase at", BootEraseAtAddressFrame(0xFFFFB800), {0x59, 0x04, 0xFF, 0xFF, 0xB8, 0x00, 0xED}},
        {"erase at end", BootEraseAtAddressFrame(0xFFFFFFFF), {0x59, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7}},
        {"memory read",
         BootReadMemoryFrame(1, 0xFFFC0000, false, 256),
         {0x52, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA8}},
        {"lock bit read", BootReadLockBitFrame(0xFFFEFFFF), {0x71, 0x04, 0x01, 0xFE, 0xFF, 0xFF, 0x8E}},
        {"programming end", BootProgram256Frame(0xFFFFFFFF, ignored), {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}},
        {"programming end without data",
         BootProgram256Frame(0xFFFFFFFF, nullptr),
         {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.built, k.expected) << k.what;
}

TEST(BootFrames, AlternateMemoryReadOnlyChangesTheFirstByte) {
    const Bytes plain = BootReadMemoryFrame(1, 0xFFFC0000, false, 256);
    const Bytes alt = BootReadMemoryFrame(1, 0xFFFC0000, true, 256);
    ASSERT_EQ(alt.size(), 12u);
    EXPECT_EQ(alt[0], 0xFF);
    // The SUM is left out of the comparison, because it covers the first byte and changes with it.
    EXPECT_TRUE(std::equal(alt.begin() + 1, alt.end() - 1, plain.begin() + 1));
}

TEST(BootFrames, Program256FrameCarriesAddressDataAndSum) {
    uint8_t data[256];
    // The data bytes all differ, so a shifted or swapped one fails the comparison below.
    for (int i = 0; i < 256; ++i)
        data[i] = uint8_t(i);
    const Bytes f = BootProgram256Frame(0xFFFC0100, data);
    ASSERT_EQ(f.size(), 262u); // 50, four address bytes, 256 data bytes, SUM: no size byte
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{0x50, 0xFF, 0xFC, 0x01, 0x00}));
    EXPECT_TRUE(std::equal(data, data + 256, f.begin() + 5));
    // Adding up the whole frame checks the SUM without relying on BootSum. The first five bytes
    // give 0x24C and the data 0x7F80, together 0x81CC, so the SUM has to be 0x34.
    unsigned total = 0;
    for (uint8_t b : f)
        total += b;
    EXPECT_EQ(total % 256, 0u);
}

TEST(BootFrames, IdCodeFrameAndItsMaskedPart) {
    std::array<uint8_t, 16> code;
    code.fill(0xFF);
    const Bytes f = BootCheckIdCodeFrame(code);
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[0], 0x60);
    EXPECT_EQ(f[1], 0x10);
    EXPECT_EQ(f[18], 0xA0); // 0x60 + 0x10 + 16 * 0xFF = 0x1060
    // The masked bytes are the code and its SUM, nothing of the command.
    EXPECT_EQ(BootIdCodeTraceStart, 2);
    // The masked part has to reach the end of the frame, since the SUM is computed from the code
    // and tells something about it. A change of the frame's layout has to carry these two
    // constants along.
    EXPECT_EQ(BootIdCodeTraceStart + BootIdCodeTraceLength, 19);
}

TEST(BootFrames, ValuesOfTheNewBitRate) {
    EXPECT_EQ(BootBitRateValue(19200), 192);
    EXPECT_EQ(BootBitRateValue(19250), 192);
    EXPECT_EQ(BootBitRateValue(115200), 1152);
    // 1152 is 0x0480, and the high byte goes first.
    EXPECT_EQ(BootSelectBitRateFrame(1152, 0, 2, 1)[2], 0x04);
    EXPECT_EQ(BootSelectBitRateFrame(1152, 0, 2, 1)[3], 0x80);
    // 13.56 has no exact binary form, so the product with 100 has to be rounded, not cut.
    EXPECT_EQ(BootFrequencyValue(1356.0f / 100.0f), 1356);
    EXPECT_EQ(BootFrequencyValue(12.0f), 1200);
    EXPECT_EQ(BootFrequencyValue(0.0f), 0);
    EXPECT_EQ(BootFormatMHz(1356.0f / 100.0f), "13.56");
    EXPECT_EQ(BootFormatMHz(8.0f), "8.00");
    EXPECT_EQ(BootFormatMHz(0.5f), "0.50");
    EXPECT_EQ(BootFormatMHz(1234.5f), "1,234.50");
}

TEST(BootFrames, ErrorAndStatusTexts) {
    EXPECT_STREQ(BootErrorText(0x00), "エラーなし");
    EXPECT_STREQ(BootErrorText(0x52), "未消去エラー");
    EXPECT_STREQ(BootErrorText(0xFF), "ビットレート合わせ込み確認エラー");
    // A code without a text gives a printable placeholder, not a null pointer, and the status
    // texts do the same.
    EXPECT_STREQ(BootErrorText(0x61), "????");
    EXPECT_STREQ(BootStatusText(0x3F), "書き込み消去ホストコマンド待ち");
    EXPECT_STREQ(BootStatusText(0x1F),
                 "書き込み消去ホストコマンド待ち状態への遷移待ち（ビットレート選択完了）");
    EXPECT_STREQ(BootStatusText(0x00), "????");
    // The second argument is the number of digits: zeros fill up the left side, and there is no
    // prefix.
    EXPECT_EQ(BootHex(0xFFFC0000, 8), "FFFC0000");
    EXPECT_EQ(BootHex(0x399F, 4), "399F");
    EXPECT_EQ(BootHex(5, 8), "00000005");
}
