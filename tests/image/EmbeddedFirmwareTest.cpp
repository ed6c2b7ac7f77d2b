// The built-in image the build embeds ("HexData1").
#include "ImageCrc.h"

#include "ImageTestSupport.h"

#include <cstring>

using namespace imagetest;

TEST(EmbeddedFirmware, IsTheRawFileOfTheBuildTree) {
    ASSERT_EQ(EmbeddedFirmwareSize(), EmbeddedFirmwareExpectedSize);
    ASSERT_EQ(EmbeddedFirmwareSize(), ImageSize);
    EXPECT_EQ(ReadBinary(FirmwareBin()), EmbeddedImage());
}

TEST(EmbeddedFirmware, DemoImageLayout) {
    if (!EmbeddedFirmwareIsDemo()) GTEST_SKIP() << "a real firmware image is embedded";
    const std::vector<uint8_t> image = EmbeddedImage();

    // The version text the simulator reports after an update.
    const size_t versionOffset = DemoFirmwareVersionAddress - 0xFFFC0000u;
    EXPECT_EQ(versionOffset, 0x100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[versionOffset]), 9), DemoFirmwareVersion);
    EXPECT_EQ(std::strlen(DemoFirmwareVersion), 9u);

    // Several erased units inside the CRC-covered part (programming skips
    // them), and the other covered units hold data.
    int blank = 0, written = 0;
    for (size_t unit = 0; unit < CrcCovered / 256; ++unit) {
        bool allFF = true;
        for (size_t i = 0; i < 256; ++i) allFF = allFF && image[unit * 256 + i] == 0xFF;
        (allFF ? blank : written)++;
    }
    EXPECT_GE(blank, 8);
    EXPECT_GE(written, 256);
    // Erased units between written ones, not only a blank tail.
    bool gap = false;
    for (size_t unit = 1; unit + 1 < 0x300 && !gap; ++unit) {
        bool allFF = true;
        for (size_t i = 0; i < 256; ++i) allFF = allFF && image[unit * 256 + i] == 0xFF;
        gap = allFF;
    }
    EXPECT_TRUE(gap);

    // The fixed vector table at the very end: the reset vector points into the user area.
    const uint32_t reset = uint32_t(image[ImageSize - 4]) | uint32_t(image[ImageSize - 3]) << 8 |
                           uint32_t(image[ImageSize - 2]) << 16 | uint32_t(image[ImageSize - 1]) << 24;
    EXPECT_GE(reset, 0xFFFC0000u);
    EXPECT_LT(reset, 0xFFFFC000u);
}

TEST(EmbeddedFirmware, GenerationIsDeterministic) {
    if (!EmbeddedFirmwareIsDemo()) GTEST_SKIP() << "a real firmware image is embedded";
    // Pinned: the demo image's CRC (computed bit by bit, independently).
    EXPECT_EQ(Hex4(BitwiseX25(EmbeddedFirmwareData(), CrcCovered)), "6945");
}
