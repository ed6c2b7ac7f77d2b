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

TEST_F(ImageCrcTest, RomSize32KCoversTheLast16384BytesBelowTheTop) {
    // The image keeps its addresses: 0xFFFF8000..0xFFFFBFFF are buffer
    // offsets 0x38000..0x3BFFF.
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 5);
    EXPECT_EQ(cont->ImageStart, 0xFFFF8000u);
    EXPECT_EQ(cont->ImageBuffer.size(), ImageSize);
    EXPECT_EQ(ImageCrc(*cont), BitwiseX25(cont->ImageBuffer.data() + 0x38000, 16384));
    const uint32_t before = ImageCrc(*cont);
    for (size_t off : {size_t(0), size_t(0x37FFF), size_t(0x3C000)}) {
        cont->ImageBuffer[off] ^= 0xFF;
        EXPECT_EQ(ImageCrc(*cont), before) << "offset " << off;
        cont->ImageBuffer[off] ^= 0xFF;
    }
    for (size_t off : {size_t(0x38000), size_t(0x3BFFF)}) {
        cont->ImageBuffer[off] ^= 0xFF;
        EXPECT_NE(ImageCrc(*cont), before) << "offset " << off;
        cont->ImageBuffer[off] ^= 0xFF;
    }
}

TEST_F(ImageCrcTest, LargeRomSizesCountTheAddressesBelowTheImageAsErased) {
    const std::vector<uint8_t> original = cont->ImageBuffer;
    for (int romSize = 13; romSize <= 18; ++romSize) {
        SCOPED_TRACE(romSize);
        cont->ApplyDeviceSettings(cont->Settings.fCPUType, romSize);
        const uint64_t covered = uint64_t(cont->CrcEnd) - cont->ImageStart + 1;
        ASSERT_GT(covered, ImageSize);
        // Erased flash from ImageStart up to 0xFFFC0000, then the image.
        std::vector<uint8_t> expected(size_t(covered - CrcCovered), 0xFF);
        expected.insert(expected.end(), original.begin(), original.begin() + std::ptrdiff_t(CrcCovered));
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

    // Straddling the start: 16 bytes below the image, 16 inside.
    ReadImageBytes(*cont, 0xFFFBFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0xFF);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], buf[size_t(i - 16)]);

    // The last 16 bytes of the address space, then past 0xFFFFFFFF.
    ReadImageBytes(*cont, 0xFFFFFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], buf[ImageSize - 16 + size_t(i)]);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], 0xFF);

    // A 512 KB range reads erased flash up to 0xFFFC0000, then the same image.
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 14);
    ASSERT_EQ(cont->ImageStart, 0xFFF80000u);
    ReadImageBytes(*cont, 0xFFFBFFF0u, out, 32);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0xFF);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], buf[size_t(i - 16)]);
    ReadImageBytes(*cont, 0xFFFFFF00u, out, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], buf[ImageSize - 256 + size_t(i)]);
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

TEST_F(ImageCrcTest, EmbeddedImageReplacesEverythingBefore) {
    // A failed HEX load leaves the buffer all 0x00; the built-in image is the
    // whole picture again, with nothing of that left.
    std::fill(cont->ImageBuffer.begin(), cont->ImageBuffer.end(), uint8_t(0x00));
    cont->ImageLoaded = false;
    const std::vector<uint8_t> small(100, 0x42);
    LoadEmbeddedImage(*cont, small.data(), small.size(), true);
    EXPECT_TRUE(cont->ImageLoaded);
    EXPECT_TRUE(cont->ImageIsDemo);
    std::vector<uint8_t> expected(ImageSize, 0xFF);
    std::fill_n(expected.begin(), 100, uint8_t(0x42));
    EXPECT_EQ(cont->ImageBuffer, expected);
    // Bytes that would lie past 0xFFFFFFFF have no address.
    std::vector<uint8_t> big(ImageSize + 10, 0x11);
    LoadEmbeddedImage(*cont, big.data(), big.size());
    EXPECT_FALSE(cont->ImageIsDemo);
    EXPECT_EQ(cont->ImageBuffer, std::vector<uint8_t>(ImageSize, 0x11));
}

namespace {

// A controller created with a ROM size already chosen (as the command line
// does), the built-in image loaded as at start-up.
struct Created {
    explicit Created(int romSize) {
        TProgSettings s;
        s.fROMSize = romSize;
        cont = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<StubBackend>(), nullptr, nullptr, s);
        LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
    }
    VirtualClock clock;
    std::unique_ptr<TFlashWrRXCont> cont;
};

std::vector<uint8_t> Read(const TFlashWrRXCont& c, uint32_t address, size_t count) {
    std::vector<uint8_t> out(count);
    ReadImageBytes(c, address, out.data(), count);
    return out;
}

// Highest address below `below` whose byte in the image is not 0xFF.
uint32_t LastDataBelow(const std::vector<uint8_t>& image, uint32_t below) {
    size_t k = below - 0xFFFC0000u;
    while (k > 0 && image[k - 1] == 0xFF) --k;
    return 0xFFFC0000u + uint32_t(k) - 1;
}

} // namespace

TEST(ImagePlacement, BuiltInImageSitsAtItsOwnAddressesForEveryRomSize) {
    const std::vector<uint8_t> image = EmbeddedImage();
    for (int romSize = 0; romSize <= 18; ++romSize) {
        SCOPED_TRACE(romSize);
        // Chosen before the controller exists, and changed afterwards in the
        // settings dialog: the same picture either way.
        Created before(romSize);
        Created after(11);
        after.cont->ApplyDeviceSettings(after.cont->Settings.fCPUType, romSize);
        for (TFlashWrRXCont* c : {before.cont.get(), after.cont.get()}) {
            const uint32_t start = c->ImageStart;
            ASSERT_EQ(start, ImageStartForRomSize(romSize));
            EXPECT_EQ(Read(*c, 0xFFFC0000u, ImageSize), image);
            if (start <= 0xFFFC0000u) {
                EXPECT_EQ(Read(*c, start, 0xFFFC0000u - start), std::vector<uint8_t>(0xFFFC0000u - start, 0xFF));
                EXPECT_FALSE(ImageDataOutsideRange(*c).any);
                EXPECT_EQ(ImageOutsideRangeLine(*c), "");
            } else {
                // A range that begins above 0xFFFC0000 leaves the image's
                // lower part out: an update must refuse it.
                const TImageOutside out = ImageDataOutsideRange(*c);
                EXPECT_TRUE(out.any);
                EXPECT_EQ(out.first, 0xFFFC0000u);
                EXPECT_EQ(out.last, LastDataBelow(image, start));
            }
            // The CRC covers erased flash below the image, then the image.
            const uint64_t covered = uint64_t(c->CrcEnd) - start + 1;
            std::vector<uint8_t> flash(size_t(covered), 0xFF);
            for (uint64_t a = start; a <= c->CrcEnd; ++a)
                if (a >= 0xFFFC0000u) flash[size_t(a - start)] = image[size_t(a - 0xFFFC0000u)];
            EXPECT_EQ(ImageCrc(*c), BitwiseX25(flash, flash.size()));
        }
    }
}

TEST(ImagePlacement, OutsideRangeLineNamesTheDataTheRangeAndTheRomSize) {
    Created c(5);
    std::fill(c.cont->ImageBuffer.begin(), c.cont->ImageBuffer.end(), uint8_t(0xFF));
    c.cont->ImageBuffer[0x100] = 0x00; // 0xFFFC0100
    c.cont->ImageBuffer[0x37FFF] = 0x12; // 0xFFFF7FFF, just below the range
    c.cont->ImageBuffer[0x38000] = 0x34; // inside the range
    const TImageOutside out = ImageDataOutsideRange(*c.cont);
    EXPECT_TRUE(out.any);
    EXPECT_EQ(out.first, 0xFFFC0100u);
    EXPECT_EQ(out.last, 0xFFFF7FFFu);
    EXPECT_EQ(ImageOutsideRangeLine(*c.cont), "ROMデータの FFFC0100-FFFF7FFF は、ROMサイズ 32K の範囲 FFFF8000-FFFFFFFF "
                                              "の外にあるため書き込めません。ROMサイズの設定を確認してください");
    c.cont->ImageBuffer[0x100] = 0xFF;
    c.cont->ImageBuffer[0x37FFF] = 0xFF;
    EXPECT_FALSE(ImageDataOutsideRange(*c.cont).any) << "erased bytes are no data";
    EXPECT_EQ(ImageOutsideRangeLine(*c.cont), "");
}

TEST_F(ImageCrcTest, ReadImageBytesMatchesAByteByByteReference) {
    // Windows over every boundary of the image and of several ranges; the
    // image answers by its own addresses whatever the range.
    const std::vector<uint8_t> buf = cont->ImageBuffer;
    for (int romSize : {11, 5, 15}) {
        cont->ApplyDeviceSettings(cont->Settings.fCPUType, romSize);
        const uint64_t start = cont->ImageStart;
        for (uint64_t a : {start - 300, start - 1, start, start + 0x100, uint64_t(0xFFFBFF00u), uint64_t(0xFFFC0000u),
                           uint64_t(0xFFFFBFF0u), uint64_t(0xFFFFFF00u), uint64_t(0xFFFFFFFFu)}) {
            uint8_t out[600];
            ReadImageBytes(*cont, uint32_t(a), out, sizeof out);
            for (size_t i = 0; i < sizeof out; ++i) {
                const uint64_t addr = a + i;
                const bool inside = addr >= 0xFFFC0000u && addr <= 0xFFFFFFFFu;
                ASSERT_EQ(out[i], inside ? buf[size_t(addr - 0xFFFC0000u)] : 0xFF)
                    << "ROM size " << romSize << " address " << std::hex << addr;
            }
        }
    }
    uint8_t untouched = 0x12;
    ReadImageBytes(*cont, 0xFFFC0000u, &untouched, 0);
    EXPECT_EQ(untouched, 0x12);
}

TEST_F(ImageCrcTest, WriteImageBytesGrowsTheBufferDownwards) {
    const std::vector<uint8_t> original = cont->ImageBuffer;
    const uint8_t data[] = {1, 2, 3, 4};
    WriteImageBytes(*cont, 0xFFFBFFFEu, data, 4); // two bytes below the image, two inside
    ASSERT_EQ(cont->ImageBuffer.size(), ImageSize + 2);
    EXPECT_EQ(Read(*cont, 0xFFFBFFFEu, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Read(*cont, 0xFFFC0002u, ImageSize - 2),
              std::vector<uint8_t>(original.begin() + 2, original.end()));
    WriteImageBytes(*cont, 0xFFFBFF00u, data, 1);
    ASSERT_EQ(cont->ImageBuffer.size(), ImageSize + 0x100);
    EXPECT_EQ(Read(*cont, 0xFFFBFF00u, 3), (std::vector<uint8_t>{1, 0xFF, 0xFF}));
    // Past 0xFFFFFFFF nothing is written and the buffer keeps its end.
    WriteImageBytes(*cont, 0xFFFFFFFEu, data, 4);
    EXPECT_EQ(cont->ImageBuffer.size(), ImageSize + 0x100);
    EXPECT_EQ(Read(*cont, 0xFFFFFFFEu, 2), (std::vector<uint8_t>{1, 2}));
}
