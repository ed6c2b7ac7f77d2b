// The image buffer, its address mapping and the image CRC.
#include "ImageCrc.h"

#include "ImageTestSupport.h"

#include <cstring>

using namespace imagetest;

namespace {

class ImageCrcTest : public ImageFixture {};

uint16_t CheckValue(const char* text) {
    return uint16_t(CalcCrc16(reinterpret_cast<const uint8_t*>(text), std::strlen(text)) ^ 0xFFFF);
}

} // namespace

TEST(CalcCrc16, CheckValueOfTheNineDigits) {
    EXPECT_EQ(CheckValue("123456789"), 0x906E);
    // The raw register, before the final complement.
    EXPECT_EQ(CalcCrc16(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x6F91);
}

TEST(CalcCrc16, NoBytesGivesTheInitialRegister) {
    EXPECT_EQ(CalcCrc16(nullptr, 0), 0xFFFF);
    EXPECT_EQ(CalcCrc16(nullptr, 0, 0x1234), 0x1234);
}

TEST(CalcCrc16, RegisterCarriesOverBetweenCalls) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(CalcCrc16(d + 4, 5, CalcCrc16(d, 4)), CalcCrc16(d, 9));
}

TEST(CalcCrc16, TableMatchesTheReflectedPolynomial) {
    // From a zero register one byte b leaves exactly table[b].
    auto entry = [](uint8_t b) { return CalcCrc16(&b, 1, 0); };
    EXPECT_EQ(entry(0), 0x0000);
    EXPECT_EQ(entry(1), 0x1189);
    EXPECT_EQ(entry(2), 0x2312);
    EXPECT_EQ(entry(3), 0x329B);
    EXPECT_EQ(entry(255), 0x0F78);
    for (int i = 0; i < 256; ++i) {
        uint16_t r = uint16_t(i);
        for (int k = 0; k < 8; ++k) r = (r & 1) ? uint16_t((r >> 1) ^ 0x8408) : uint16_t(r >> 1);
        EXPECT_EQ(entry(uint8_t(i)), r) << "entry " << i;
    }
}

TEST(CalcCrc16, AgreesWithBitwiseComputation) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    EXPECT_EQ(uint16_t(CalcCrc16(data.data(), data.size()) ^ 0xFFFF), BitwiseX25(data, data.size()));
}

TEST_F(ImageCrcTest, DefaultBufferMapsTheUserArea) {
    EXPECT_EQ(cont->ImageStart, 0xFFFC0000u);
    EXPECT_EQ(cont->ImageEnd, 0xFFFFFFFFu);
    EXPECT_EQ(cont->CrcEnd, 0xFFFFBFFFu);
    EXPECT_EQ(cont->ImageBuffer.size(), ImageSize);
    uint8_t b = 0;
    ReadImageBytes(*cont, 0xFFFC0000u, &b, 1);
    EXPECT_EQ(b, cont->ImageBuffer[0]);
}

TEST_F(ImageCrcTest, ResetBufferGivesTheErasedFlashCrc) {
    cont->ResetImageBuffer();
    EXPECT_FALSE(cont->ImageLoaded);
    EXPECT_EQ(ImageCrc(*cont), 0x399Fu);
}

TEST_F(ImageCrcTest, CoversExactlyTheFirst245760Bytes) {
    EXPECT_EQ(ImageCrc(*cont), BitwiseX25(cont->ImageBuffer, CrcCovered));
    EXPECT_EQ(ImageCrc(*cont) >> 16, 0u);
}

TEST_F(ImageCrcTest, TopSixteenKilobytesDoNotCount) {
    const uint32_t before = ImageCrc(*cont);
    for (size_t off : {size_t(0x3C000), size_t(0x3E123), size_t(0x3FFFF)}) {
        cont->ImageBuffer[off] ^= 0x5A;
        EXPECT_EQ(ImageCrc(*cont), before) << "offset " << off;
    }
}

TEST_F(ImageCrcTest, EveryCoveredRegionCounts) {
    const uint32_t before = ImageCrc(*cont);
    for (size_t off : {size_t(0), size_t(0x100), size_t(0x20000), size_t(0x3BFFF)}) {
        cont->ImageBuffer[off] ^= 0x01;
        EXPECT_NE(ImageCrc(*cont), before) << "offset " << off;
        cont->ImageBuffer[off] ^= 0x01;
    }
    EXPECT_EQ(ImageCrc(*cont), before);
}

TEST_F(ImageCrcTest, RomSize32KCoversOnlyTheFirst16384Bytes) {
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 5);
    EXPECT_EQ(cont->ImageStart, 0xFFFF8000u);
    EXPECT_EQ(cont->ImageBuffer.size(), ImageSize);
    EXPECT_EQ(ImageCrc(*cont), BitwiseX25(cont->ImageBuffer, 16384));
    // Offset 16384 and beyond now lie above CrcEnd.
    const uint32_t before = ImageCrc(*cont);
    cont->ImageBuffer[16384] ^= 0xFF;
    EXPECT_EQ(ImageCrc(*cont), before);
    cont->ImageBuffer[16383] ^= 0xFF;
    EXPECT_NE(ImageCrc(*cont), before);
}

TEST_F(ImageCrcTest, LargeRomSizesTreatTheMissingPartAsErased) {
    const std::vector<uint8_t> original = cont->ImageBuffer;
    for (int romSize = 13; romSize <= 18; ++romSize) {
        SCOPED_TRACE(romSize);
        cont->ApplyDeviceSettings(cont->Settings.fCPUType, romSize);
        const uint64_t covered = uint64_t(cont->CrcEnd) - cont->ImageStart + 1;
        ASSERT_GT(covered, ImageSize);
        std::vector<uint8_t> expected = original;
        expected.resize(size_t(covered), 0xFF);
        EXPECT_EQ(ImageCrc(*cont), BitwiseX25(expected, expected.size()));
        // The buffer itself is neither read past nor changed.
        EXPECT_EQ(cont->ImageBuffer.size(), ImageSize);
        EXPECT_EQ(cont->ImageBuffer, original);
    }
    EXPECT_EQ(cont->ImageStart, 0xFFE00000u);
}

TEST_F(ImageCrcTest, ReadImageBytesOutsideTheBufferReadsErased) {
    const std::vector<uint8_t>& buf = cont->ImageBuffer;
    uint8_t out[32];

    // Straddling the start: 16 bytes below ImageStart, 16 inside.
    ReadImageBytes(*cont, 0xFFFBFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0xFF);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], buf[size_t(i - 16)]);

    // The last 16 bytes of the address space, then past 0xFFFFFFFF.
    ReadImageBytes(*cont, 0xFFFFFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], buf[ImageSize - 16 + size_t(i)]);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], 0xFF);

    // A 512 KB range: the buffer covers 0xFFF80000..0xFFFBFFFF only.
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 14);
    ASSERT_EQ(cont->ImageStart, 0xFFF80000u);
    ReadImageBytes(*cont, 0xFFFBFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], buf[ImageSize - 16 + size_t(i)]);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], 0xFF);
    ReadImageBytes(*cont, 0xFFFFFF00u, out, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 0xFF);
}

TEST_F(ImageCrcTest, EmbeddedImageShorterLeavesTheRestErased) {
    cont->ResetImageBuffer();
    const std::vector<uint8_t> small(100, 0x42);
    LoadEmbeddedImage(*cont, small.data(), small.size());
    EXPECT_TRUE(cont->ImageLoaded);
    ASSERT_EQ(cont->ImageBuffer.size(), ImageSize);
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(cont->ImageBuffer[i], 0x42);
    for (size_t i = 100; i < ImageSize; ++i) ASSERT_EQ(cont->ImageBuffer[i], 0xFF) << i;
}

TEST_F(ImageCrcTest, EmbeddedImageLongerLengthensTheBuffer) {
    cont->ResetImageBuffer();
    std::vector<uint8_t> big(ImageSize + 10, 0x11);
    big.back() = 0x99;
    LoadEmbeddedImage(*cont, big.data(), big.size());
    EXPECT_TRUE(cont->ImageLoaded);
    EXPECT_EQ(cont->ImageBuffer, big);
}

TEST_F(ImageCrcTest, ReadImageBytesMatchesAByteByByteReference) {
    // Windows over every boundary of the default and a moved range.
    for (int romSize : {11, 5, 15}) {
        cont->ApplyDeviceSettings(cont->Settings.fCPUType, romSize);
        const uint64_t start = cont->ImageStart;
        for (uint64_t a : {start - 300, start - 1, start, start + 0x100, start + ImageSize - 5,
                           uint64_t(0xFFFFBFF0u), uint64_t(0xFFFFFF00u), uint64_t(0xFFFFFFFFu)}) {
            uint8_t out[600];
            ReadImageBytes(*cont, uint32_t(a), out, sizeof out);
            for (size_t i = 0; i < sizeof out; ++i) {
                const uint64_t addr = a + i;
                const bool inside = addr >= start && addr - start < ImageSize && addr <= 0xFFFFFFFFu;
                ASSERT_EQ(out[i], inside ? cont->ImageBuffer[size_t(addr - start)] : 0xFF)
                    << "ROM size " << romSize << " address " << std::hex << addr;
            }
        }
    }
    uint8_t untouched = 0x12;
    ReadImageBytes(*cont, 0xFFFC0000u, &untouched, 0);
    EXPECT_EQ(untouched, 0x12);
}
