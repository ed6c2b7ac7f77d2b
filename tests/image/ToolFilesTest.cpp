// Image file loading against files written by independent tools: srec_cat (srecord)
// and objcopy (binutils) turn the raw built-in image of the build tree into
// S-record and Intel HEX files, and the loader must read them back.
#include "ImageCrc.h"
#include "ImageFile.h"

#include "ImageTestSupport.h"
#include "ShellCommand.h"

using namespace imagetest;

namespace {

const std::string OK = "OK: Read ROM Data";
const std::string NG = "NG: Read ROM Data";
const std::string Range = "データが、範囲外です！！";
const std::string NoData = "ファイルに、書き込む範囲 FFFC0000-FFFFBFFF のデータがありません！！";
std::string Done(int bytes) { return "プログラムデータ読み込み終了[" + std::to_string(bytes) + "Bytes]"; }

std::string Quote(const std::string& s) { return shell::Quote(s); }

class ToolFilesTest : public ImageFixture {
protected:
    void SetUp() override { raw = ReadBinary(FirmwareBin()); ASSERT_EQ(raw.size(), ImageSize); }

    // Runs a tool; the test is skipped when the tool is not installed.
    bool Run(const std::string& tool, const std::string& args) {
        if (tool.empty()) return false;
        const int rc = shell::Run(tool, args);
        EXPECT_EQ(rc, 0) << shell::CommandLine(tool, args);
        return rc == 0;
    }
    std::string SrecCat() const { return shell::InstalledTool(ZK4_SREC_CAT); }
    std::string Objcopy() const { return shell::InstalledTool(ZK4_OBJCOPY); }
    std::string Bin() const { return Quote(Utf8(FirmwareBin())); }

    // The first line of `file` that starts with `prefix`.
    static std::string FirstLine(const fs::path& file, const std::string& prefix) {
        for (const std::string& line : ReadTextLines(Utf8(file)))
            if (line.rfind(prefix, 0) == 0) return line;
        return {};
    }

    void ExpectWholeImageLoaded(const fs::path& file, int bytes) {
        pane.lines.clear();
        EXPECT_TRUE(DropImageFile(*window, Utf8(file)));
        EXPECT_TRUE(cont->ImageLoaded);
        ASSERT_EQ(cont->ImageBuffer.size(), ImageSize);
        EXPECT_TRUE(cont->ImageBuffer == raw) << "buffer differs from " << FirmwareBin();
        EXPECT_EQ(ImageCrc(*cont), BitwiseX25(raw, CrcCovered));
        EXPECT_EQ(pane.lines, (std::vector<std::string>{Done(bytes), CrcLine(raw), OK}));
        EXPECT_TRUE(boxes.shown.empty());
    }

    std::vector<uint8_t> raw;
    TempDir dir;
};

} // namespace

TEST_F(ToolFilesTest, SrecCatS3RecordsOfSeveralLengths) {
    if (SrecCat().empty()) GTEST_SKIP() << "srec_cat not installed";
    for (int length : {16, 32, 64, 250}) {
        SCOPED_TRACE(length);
        const fs::path file = dir / ("image" + std::to_string(length) + ".mot");
        ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFFFC0000 -o " + Quote(Utf8(file)) +
                                       " -motorola -address-length=4 -obs " + std::to_string(length)));
        // S0 header, S3 data records of the asked length, S5 count.
        const std::string s3 = FirstLine(file, "S3");
        ASSERT_FALSE(s3.empty());
        EXPECT_EQ(HexValue(s3.substr(2, 2)), uint32_t(length + 5));
        EXPECT_FALSE(FirstLine(file, "S0").empty());
        cont->ResetImageBuffer();
        ExpectWholeImageLoaded(file, int(ImageSize));
    }
}

TEST_F(ToolFilesTest, ObjcopyS3RecordsOfSeveralLengths) {
    if (Objcopy().empty()) GTEST_SKIP() << "objcopy not installed";
    for (int length : {16, 64, 250}) {
        SCOPED_TRACE(length);
        const fs::path file = dir / ("objcopy" + std::to_string(length) + ".MOT");
        ASSERT_TRUE(Run(Objcopy(), "-I binary -O srec --srec-forceS3 --srec-len=" + std::to_string(length) +
                                       " --change-addresses 0xFFFC0000 " + Bin() + " " + Quote(Utf8(file))));
        const std::string s3 = FirstLine(file, "S3");
        ASSERT_FALSE(s3.empty());
        EXPECT_EQ(HexValue(s3.substr(2, 2)), uint32_t(length + 5));
        EXPECT_FALSE(FirstLine(file, "S7").empty()); // the end record, ignored
        cont->ResetImageBuffer();
        ExpectWholeImageLoaded(file, int(ImageSize));
    }
}

TEST_F(ToolFilesTest, SparseS3FileReproducesTheImage) {
    if (SrecCat().empty()) GTEST_SKIP() << "srec_cat not installed";
    // Runs of 16 or more 0xFF are left out of the file: the loader's erased
    // buffer supplies them.
    const fs::path file = dir / "sparse.mot";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -unfill 0xFF 16 -offset 0xFFFC0000 -o " + Quote(Utf8(file)) +
                                   " -motorola -address-length=4 -obs 64"));
    size_t stored = 0;
    for (const std::string& line : ReadTextLines(Utf8(file)))
        if (line.rfind("S3", 0) == 0) stored += HexValue(line.substr(2, 2)) - 5;
    ASSERT_LE(stored, ImageSize);
    if (EmbeddedFirmwareIsDemo()) {
        EXPECT_LT(stored, ImageSize); // the demo image has erased units
    }
    ExpectWholeImageLoaded(file, int(stored));
}

TEST_F(ToolFilesTest, CrcCoveredPartOnlyGives245760BytesAndTheSameCrc) {
    if (SrecCat().empty()) GTEST_SKIP() << "srec_cat not installed";
    const fs::path file = dir / "covered.mot";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFFFC0000 -crop 0xFFFC0000 0xFFFFC000 -o " +
                                   Quote(Utf8(file)) + " -motorola -address-length=4"));
    EXPECT_TRUE(DropImageFile(*window, Utf8(file)));
    std::vector<uint8_t> expected = raw;
    std::fill(expected.begin() + std::ptrdiff_t(CrcCovered), expected.end(), uint8_t(0xFF));
    EXPECT_TRUE(cont->ImageBuffer == expected);
    // The top 16 KB is not covered, so the CRC is the built-in image's.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{Done(245760), CrcLine(raw), OK}));
}

TEST_F(ToolFilesTest, S2RecordsCannotReachTheUserArea) {
    if (Objcopy().empty() || SrecCat().empty()) GTEST_SKIP() << "objcopy or srec_cat not installed";
    // 24-bit addresses: 0xFFFC0000 becomes 0xFC0000, outside the image.
    const fs::path a = dir / "objcopy-s2.mot";
    ASSERT_TRUE(Run(Objcopy(), "-I binary -O srec --srec-len=32 --change-addresses 0xFC0000 " + Bin() + " " +
                                   Quote(Utf8(a))));
    const fs::path b = dir / "srec-s2.mot";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFC0000 -o " + Quote(Utf8(b)) +
                                   " -motorola -address-length=3 -obs 251"));
    for (const fs::path& file : {a, b}) {
        SCOPED_TRACE(Utf8(file));
        ASSERT_FALSE(FirstLine(file, "S2").empty());
        ASSERT_TRUE(FirstLine(file, "S3").empty());
        pane.lines.clear();
        boxes.shown.clear();
        LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize());
        EXPECT_FALSE(DropImageFile(*window, Utf8(file)));
        EXPECT_EQ(boxes.shown, std::vector<std::string>{Range});
        EXPECT_FALSE(cont->ImageLoaded);
        EXPECT_TRUE(cont->ImageBuffer == std::vector<uint8_t>(ImageSize, 0xFF));
        EXPECT_EQ(pane.lines, (std::vector<std::string>{"CRC: 399F", NG}));
    }
}

TEST_F(ToolFilesTest, IntelHexWithSegmentRecordsAtFFF00IsSkipped) {
    if (Objcopy().empty()) GTEST_SKIP() << "objcopy not installed";
    // objcopy writes extended segment address records (type 02) below 1 MB.
    const fs::path unit = dir / "unit.bin";
    {
        std::ofstream out(unit, std::ios::binary);
        out.write(reinterpret_cast<const char*>(raw.data()), 256);
    }
    const fs::path file = dir / "unit.hex";
    ASSERT_TRUE(Run(Objcopy(), "-I binary -O ihex --change-addresses 0xFFF00 " + Quote(Utf8(unit)) + " " +
                                   Quote(Utf8(file))));
    EXPECT_EQ(FirstLine(file, ":02000002"), ":02000002F0000C");
    EXPECT_FALSE(FirstLine(file, ":10FF0000").empty());

    // Every record is skipped without the out-of-range message, so the file
    // holds nothing for the reader/writer: a failed load.
    EXPECT_FALSE(DropImageFile(*window, Utf8(file)));
    EXPECT_FALSE(cont->ImageLoaded);
    const std::vector<uint8_t> zeros(ImageSize, 0x00);
    EXPECT_TRUE(cont->ImageBuffer == zeros);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{CrcLine(zeros), NG}));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{NoData});
}

TEST_F(ToolFilesTest, IntelHexWithSegmentRecordsOutOfRangeFails) {
    if (SrecCat().empty()) GTEST_SKIP() << "srec_cat not installed";
    const fs::path file = dir / "low.HEX";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -crop 0 0x400 -offset 0x1000 -o " + Quote(Utf8(file)) +
                                   " -intel -address-length=3"));
    EXPECT_FALSE(FirstLine(file, ":02000002").empty());
    EXPECT_FALSE(DropImageFile(*window, Utf8(file)));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{Range});
    EXPECT_FALSE(cont->ImageLoaded);
    const std::vector<uint8_t> zeros(ImageSize, 0x00);
    EXPECT_TRUE(cont->ImageBuffer == zeros);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{CrcLine(zeros), NG}));
}

// The same data as S3 records, loaded the same way: what an Intel HEX load
// must reproduce byte for byte.
class IntelHexToolFilesTest : public ToolFilesTest {
protected:
    void SetUp() override {
        ToolFilesTest::SetUp();
        if (SrecCat().empty()) GTEST_SKIP() << "srec_cat not installed";
        const fs::path mot = dir / "reference.mot";
        ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFFFC0000 -o " + Quote(Utf8(mot)) +
                                       " -motorola -address-length=4"));
        ASSERT_TRUE(DropImageFile(*window, Utf8(mot)));
        motImage = cont->ImageBuffer;
        motLines = pane.lines;
        ASSERT_TRUE(motImage == raw);
    }

    // Loads `file` over a buffer cleared as a failed HEX load leaves it, so
    // that anything the load does not write itself shows.
    void ExpectSameAsTheMot(const fs::path& file) {
        std::fill(cont->ImageBuffer.begin(), cont->ImageBuffer.end(), uint8_t(0x00));
        cont->ImageLoaded = false;
        pane.lines.clear();
        EXPECT_TRUE(DropImageFile(*window, Utf8(file)));
        EXPECT_TRUE(cont->ImageLoaded);
        EXPECT_TRUE(cont->ImageBuffer == motImage) << "buffer differs from the .MOT load";
        // The same CRC line and result (the byte count differs for a file
        // that leaves erased runs out).
        ASSERT_EQ(pane.lines.size(), motLines.size());
        EXPECT_EQ(pane.lines[0].rfind(LoadCompleteText, 0), 0u) << pane.lines[0];
        EXPECT_EQ(std::vector<std::string>(pane.lines.begin() + 1, pane.lines.end()),
                  std::vector<std::string>(motLines.begin() + 1, motLines.end()));
        EXPECT_TRUE(boxes.shown.empty());
    }

    std::vector<uint8_t> motImage;
    std::vector<std::string> motLines;
};

TEST_F(IntelHexToolFilesTest, SrecCatLinearAddressRecordsOfSeveralLengths) {
    // Data records of every length srec_cat writes, up to the 255 bytes a
    // record's count can give.
    for (int length : {16, 32, 64, 128, 160, 255}) {
        SCOPED_TRACE(length);
        const fs::path file = dir / ("image" + std::to_string(length) + ".hex");
        ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFFFC0000 -o " + Quote(Utf8(file)) + " -intel -obs " +
                                       std::to_string(length)));
        // Extended linear address records, one per 64 KB, and data records of the asked length.
        EXPECT_EQ(FirstLine(file, ":02000004"), ":02000004FFFCFF");
        EXPECT_EQ(FirstLine(file, ":02000004FFFF"), ":02000004FFFFFC");
        size_t longest = 0;
        for (const std::string& line : ReadTextLines(Utf8(file)))
            if (line.size() > 9 && line.substr(7, 2) == "00") longest = std::max<size_t>(longest, HexValue(line.substr(1, 2)));
        EXPECT_EQ(longest, size_t(length));
        ExpectSameAsTheMot(file);
    }
}

TEST_F(IntelHexToolFilesTest, ObjcopyLinearAddressRecords) {
    if (Objcopy().empty()) GTEST_SKIP() << "objcopy not installed";
    const fs::path file = dir / "objcopy.HEX";
    ASSERT_TRUE(Run(Objcopy(), "-I binary -O ihex --change-addresses 0xFFFC0000 " + Bin() + " " + Quote(Utf8(file))));
    EXPECT_EQ(FirstLine(file, ":02000004"), ":02000004FFFCFF");
    EXPECT_FALSE(FirstLine(file, ":04000005").empty()); // the start address, ignored
    ExpectSameAsTheMot(file);
}

TEST_F(IntelHexToolFilesTest, SparseFileStartsFromErasedFlash) {
    // Runs of 0xFF left out of the file come from the erased buffer, not from
    // what the buffer held before.
    const fs::path file = dir / "sparse.hex";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -unfill 0xFF 16 -offset 0xFFFC0000 -o " + Quote(Utf8(file)) +
                                   " -intel -obs 32"));
    ExpectSameAsTheMot(file);
}

TEST_F(IntelHexToolFilesTest, CrlfLinesWithATrailingBlankLine) {
    const fs::path file = dir / "dos.hex";
    ASSERT_TRUE(Run(SrecCat(), Bin() + " -binary -offset 0xFFFC0000 -o " + Quote(Utf8(file)) + " -intel -obs 64"));
    std::string text;
    for (const std::string& line : ReadTextLines(Utf8(file))) text += line + "\r\n";
    WriteText(file, text + "\r\n");
    ExpectSameAsTheMot(file);
}
