// Records that cross the edges of the ROM size's range, for every ROM size
// the settings offer: a record that starts below the range and runs into it
// (S3 and Intel HEX), one that crosses into the kept top, one that runs past
// 0xFFFFFFFF. Each either loads exactly what `srec_cat FILE -crop START
// END+1` reads of the range, or is refused with its message; no record's
// bytes inside the range are dropped without a word.
#include "ImageFile.h"

#include "ImageTestSupport.h"
#include "ShellCommand.h"

#include <optional>

using namespace imagetest;

namespace {

struct RomSize {
    int index;
    const char* text;
    uint32_t start;
};
// Every entry of the settings' list, with the first address of its range.
const RomSize RomSizes[] = {
    {0, "4K", 0xFFFF0000u},     {1, "8K", 0xFFFF0000u},     {2, "12K", 0xFFFF0000u},  {3, "16K", 0xFFFF0000u},
    {4, "24K", 0xFFFF0000u},    {5, "32K", 0xFFFF8000u},    {6, "48K", 0xFFFF4000u},  {7, "64K", 0xFFFF0000u},
    {8, "96K", 0xFFFE8000u},    {9, "128K", 0xFFFE0000u},   {10, "192K", 0xFFFF0000u}, {11, "256K", 0xFFFC0000u},
    {12, "320K", 0xFFFF0000u},  {13, "384K", 0xFFFA0000u},  {14, "512K", 0xFFF80000u}, {15, "768K", 0xFFF40000u},
    {16, "1M", 0xFFF00000u},    {17, "1.5M", 0xFFE80000u},  {18, "2M", 0xFFE00000u},
};

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 11 + seed);
    return v;
}

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

std::string Hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", unsigned(v));
    return buf;
}

struct Row {
    std::string name;
    RomSize size;
    std::string fileName, content;
    bool loads;
    uint32_t at = 0;            // loads: where the bytes lie
    std::vector<uint8_t> bytes; // loads: what the range holds there (erased elsewhere)
    std::string box;            // refused: the message box
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

std::vector<Row> Rows() {
    std::vector<Row> v;
    const std::vector<uint8_t> data = Pattern(32, 3);
    const std::vector<uint8_t> upper(data.begin() + 16, data.end());
    for (const RomSize& s : RomSizes) {
        const std::string tag = std::string(s.text) == "1.5M" ? "1_5M" : s.text;
        const uint32_t below = s.start - 16;
        // The part below the range is judged as a record wholly below it is:
        // passed over where the address has bits 8 to 19 set (1M and 2M here,
        // 0xFFEFFFF0 and 0xFFDFFFF0), so the 16 bytes inside load; otherwise
        // the file holds data the range cannot, and the load fails.
        const bool skipped = (below & 0xFFF00u) == 0xFFF00u;
        const auto startRow = [&](const std::string& kind, const std::string& file, const std::string& content) {
            Row r{kind + "StraddlingTheStart_" + tag, s, file, content, skipped};
            if (skipped) {
                r.at = s.start;
                r.bytes = upper;
            } else {
                r.box = OutOfRangeMessage;
            }
            v.push_back(r);
        };
        startRow("Mot", "start.mot", Lines({SRecord(3, below, data)}));
        startRow("Hex", "start.hex",
                 Lines({HexRecord(4, 0, {uint8_t(below >> 24), uint8_t(below >> 16)}),
                        HexRecord(0, uint16_t(below), data), ":00000001FF"}));
        // Into the kept top: inside the range, loaded whole.
        v.push_back({"MotStraddlingTheKeptTop_" + tag, s, "top.mot", Lines({SRecord(3, 0xFFFFBFF0u, data)}), true,
                     0xFFFFBFF0u, data, ""});
        // Past the range's end, 0xFFFFFFFF: bytes without an address.
        v.push_back({"MotPastTheEnd_" + tag, s, "end.mot",
                     Lines({SRecord(3, s.start, {1}), SRecord(3, 0xFFFFFFF0u, data)}), false, 0, {},
                     RecordErrorMessage(2, "データがアドレス FFFFFFFF を越えます（FFFFFFF0 から 32 バイト）")});
    }
    return v;
}

// What srec_cat reads of START..0xFFFFFFFE (its -crop cannot name the end
// 0x100000000, so the top byte is left out; no row that loads has a byte
// there), 0xFF where it reads nothing; nothing when it refuses the file.
std::optional<std::vector<uint8_t>> SrecCatCrop(const std::string& srecCat, const fs::path& file, bool hex,
                                                uint32_t start, const fs::path& work) {
    const fs::path whole = work / "whole.srec", out = work / "crop.bin";
    const std::string quiet = " 2>" + shell::Quote(Utf8(work / "srec_cat.txt"));
    const std::string length = "0x" + Hex8(uint32_t(0xFFFFFFFFull - start));
    if (shell::Run(srecCat, shell::Quote(Utf8(file)) + (hex ? " -intel" : " -motorola") + " -o " +
                                shell::Quote(Utf8(whole)) + " -motorola -address-length=4" + quiet) != 0)
        return std::nullopt;
    // Cropped first, then moved to 0 (moving first would wrap what lies below).
    if (shell::Run(srecCat, shell::Quote(Utf8(whole)) + " -motorola -crop 0x" + Hex8(start) + " 0xFFFFFFFF -offset -0x" +
                                Hex8(start) + " -fill 0xFF 0 " + length + " -o " + shell::Quote(Utf8(out)) + " -binary" +
                                quiet) != 0)
        return std::nullopt;
    return ReadBinary(out);
}

class StraddleTest : public ImageFixture, public ::testing::WithParamInterface<Row> {
  protected:
    TempDir dir;
};
} // namespace

TEST_P(StraddleTest, LoadsTheBytesInsideOrIsRefused) {
    const Row& r = GetParam();
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, r.size.index);
    ASSERT_EQ(cont->ImageStart, r.size.start);
    const fs::path file = dir / r.fileName;
    WriteText(file, r.content);
    EXPECT_EQ(DropImageFile(*window, Utf8(file)), r.loads);
    EXPECT_EQ(boxes.shown, r.loads ? std::vector<std::string>{} : std::vector<std::string>{r.box});
    const size_t length = size_t(0x100000000ull - r.size.start);
    std::vector<uint8_t> range(length);
    ReadImageBytes(*cont, r.size.start, range.data(), length);
    if (r.loads) {
        std::vector<uint8_t> expected(length, 0xFF);
        std::copy(r.bytes.begin(), r.bytes.end(), expected.begin() + std::ptrdiff_t(r.at - r.size.start));
        EXPECT_TRUE(range == expected) << "the range holds the record's bytes inside it, nothing else";
    }
    const std::string srecCat = shell::InstalledTool(ZK4_SREC_CAT);
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed here (give it with -DZK4_SREC_CAT=...)";
    const auto reads = SrecCatCrop(srecCat, file, r.fileName.ends_with(".hex"), r.size.start, dir.path());
    ASSERT_TRUE(reads.has_value()) << "srec_cat reads every one of these files";
    // A load is exactly srec_cat's reading of the range; a refusal is the
    // tool's own rule (data below the range, bytes past 0xFFFFFFFF).
    if (r.loads) {
        EXPECT_EQ(range.back(), 0xFF);
        range.pop_back();
        EXPECT_TRUE(range == *reads) << "the tool loaded other bytes than srec_cat -crop reads";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRomSize, StraddleTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });
