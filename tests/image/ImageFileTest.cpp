// Image files dropped on the main window, with every outcome of
// the Part's tables: log lines, message boxes, buffer and ImageLoaded.
#include "ImageCrc.h"
#include "ImageFile.h"

#include "ImageTestSupport.h"

#include <algorithm>
#include <cctype>
#include <utility>

using namespace imagetest;

namespace {

const std::string OK = "OK: Read ROM Data";
const std::string NG = "NG: Read ROM Data";
const std::string CRC = "{CRC}"; // the CRC line of the expected buffer
const std::string Range = "データが、範囲外です！！";
std::string Done(int bytes) { return "プログラムデータ読み込み終了[" + std::to_string(bytes) + "Bytes]"; }

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

enum class Base { Original, AllFF, All00 };

struct Patch {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

struct FileCase {
    std::string name;
    std::string fileName;
    std::string content;
    bool result;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
    Base base;
    std::vector<Patch> patches;
    bool loaded;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::string ReplaceAt(std::string s, size_t pos, const std::string& with) { return s.replace(pos, with.size(), with); }

std::string LowerHexDigits(std::string s) {
    for (size_t i = 1; i < s.size(); ++i) s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

const std::string S0 = "S00F000068656C6C6F202020202000003C"; // srec_cat-style header "hello"
const std::string S7 = "S705FFFC0000FF";
const std::string HexEof = ":00000001FF";

std::vector<FileCase> Cases() {
    std::vector<FileCase> v;
    // --- S-records ---------------------------------------------------------
    v.push_back({"MotGoodLowerCaseExtension", "firmware.mot",
                 Lines({S0, SRecord(3, 0xFFFC0000u, {1, 2, 3, 4}), SRecord(3, 0xFFFC0100u, {'A', 'B', 'C', 'D'}), S7}),
                 true, {Done(8), CRC, OK}, {}, Base::AllFF,
                 {{0xFFFC0000u, {1, 2, 3, 4}}, {0xFFFC0100u, {'A', 'B', 'C', 'D'}}}, true});
    v.push_back({"MotBadChecksum", "bad.MOT",
                 Lines({SRecord(3, 0xFFFC0000u, {1, 2}), SRecord(3, 0xFFFC0010u, {3, 4}, +1),
                        SRecord(3, 0xFFFC0020u, {5, 6})}),
                 false, {CRC, NG}, {}, Base::AllFF, {}, false});
    v.push_back({"MotLinesAfterABadChecksumAreStillExamined", "bad.MOT",
                 Lines({SRecord(3, 0xFFFC0010u, {3, 4}, -1), SRecord(3, 0x00100000u, {1})}), false, {CRC, NG},
                 {Range}, Base::AllFF, {}, false});
    v.push_back({"MotOutOfRangeStopsAtTheFirst", "range.mot",
                 Lines({SRecord(3, 0xFFFC0000u, {1}), SRecord(3, 0x00100000u, {2}), SRecord(3, 0xFFFC0001u, {3}),
                        SRecord(3, 0x00200000u, {4})}),
                 false, {CRC, NG}, {Range}, Base::AllFF, {}, false});
    v.push_back({"MotFFF00RecordsAreSkipped", "skip.mot",
                 Lines({SRecord(3, 0x000FFF00u, {9, 9, 9, 9}), SRecord(3, 0x123FFFF0u, {8}),
                        SRecord(3, 0xFFFC0010u, {0xAA, 0xBB})}),
                 true, {Done(2), CRC, OK}, {}, Base::AllFF, {{0xFFFC0010u, {0xAA, 0xBB}}}, true});
    v.push_back({"MotS2HasA24BitAddressAfterS3", "s2.mot",
                 Lines({SRecord(3, 0xFFFC0000u, {1}), SRecord(2, 0xFC0000u, {2})}), false, {CRC, NG}, {Range},
                 Base::AllFF, {}, false});
    v.push_back({"MotS2AtFFFF00IsSkipped", "s2.mot",
                 Lines({SRecord(3, 0xFFFC0000u, {1}), SRecord(2, 0xFFFF00u, {2, 2})}), true, {Done(1), CRC, OK}, {},
                 Base::AllFF, {{0xFFFC0000u, {1}}}, true});
    v.push_back({"MotOtherRecordTypesAreIgnored", "other.mot",
                 Lines({S0, "S1130000000102030405060708090A0B0C0D0E0F74", "S5030001FB", "s3" + SRecord(3, 0xFFFC0000u, {7}).substr(2),
                        "", "  ", "hello", "S9030000FC"}),
                 true, {CRC, OK}, {}, Base::AllFF, {}, true});
    // A byte count smaller than the address and checksum fields: broken, as a checksum error.
    v.push_back({"MotCountTooSmallForS3", "short.mot", Lines({SRecord(3, 0xFFFC0000u, {1}), "S3"}), false, {CRC, NG},
                 {}, Base::AllFF, {}, false});
    v.push_back({"MotCountTooSmallForS2", "short.mot", Lines({"S203FFFF00"}), false, {CRC, NG}, {}, Base::AllFF, {},
                 false});
    v.push_back({"MotTruncatedRecord", "short.mot",
                 Lines({SRecord(3, 0xFFFC0000u, {1, 2, 3, 4, 5, 6, 7, 8}).substr(0, 20)}), false, {CRC, NG}, {},
                 Base::AllFF, {}, false});
    // Fields are read with HexValue: a non-hex character counts as the digit 0.
    v.push_back({"MotNonHexCountsAsZeroWhenTheChecksumAgrees", "nonhex.mot",
                 Lines({ReplaceAt(SRecord(3, 0xFFFC0040u, {0x00, 0x11}), 12, "GG")}), true, {Done(2), CRC, OK}, {},
                 Base::AllFF, {{0xFFFC0040u, {0x00, 0x11}}}, true});
    v.push_back({"MotNonHexBreaksTheChecksum", "nonhex.mot",
                 Lines({ReplaceAt(SRecord(3, 0xFFFC0040u, {0x5A, 0x11}), 12, "ZZ")}), false, {CRC, NG}, {},
                 Base::AllFF, {}, false});
    v.push_back({"MotLowerCaseHexDigits", "lower.mot", Lines({LowerHexDigits(SRecord(3, 0xFFFC00A0u, {0xAB, 0xCD}))}),
                 true, {Done(2), CRC, OK}, {}, Base::AllFF, {{0xFFFC00A0u, {0xAB, 0xCD}}}, true});
    v.push_back({"MotEmptyFile", "empty.mot", "", true, {CRC, OK}, {}, Base::AllFF, {}, true});
    v.push_back({"MotLfAndCrOnlyLineEnds", "ends.mot",
                 SRecord(3, 0xFFFC0000u, {1}) + "\n" + SRecord(3, 0xFFFC0001u, {2}) + "\r" +
                     SRecord(3, 0xFFFC0002u, {3}),
                 true, {Done(3), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {1, 2, 3}}}, true});
    v.push_back({"MotUtf8ByteOrderMark", "bom.mot", "\xEF\xBB\xBF" + Lines({SRecord(3, 0xFFFC0000u, {5})}), true,
                 {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {5}}}, true});
    // A record may end past the buffer's last byte only above 0xFFFFFFFF;
    // the top record of the range fills the buffer exactly.
    v.push_back({"MotTopOfTheAddressSpace", "top.mot", Lines({SRecord(3, 0xFFFFFFFCu, {1, 2, 3, 4})}), true,
                 {Done(4), CRC, OK}, {}, Base::AllFF, {{0xFFFFFFFCu, {1, 2, 3, 4}}}, true});

    // --- extensions ----------------------------------------------------------
    const std::string goodMot = Lines({SRecord(3, 0xFFFC0000u, {1})});
    v.push_back({"OtherExtensionIsNotRead", "firmware.s28", goodMot, false, {NG}, {}, Base::Original, {}, true});
    v.push_back({"NoExtensionIsNotRead", "firmware", goodMot, false, {NG}, {}, Base::Original, {}, true});
    v.push_back({"OnlyTheLastExtensionCounts", "firmware.mot.txt", goodMot, false, {NG}, {}, Base::Original, {},
                 true});
    v.push_back({"MixedCaseHexExtension", "firmware.Hex", Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2}), HexEof}),
                 true, {CRC, OK}, {}, Base::Original, {}, true});

    // --- Intel HEX -----------------------------------------------------------
    v.push_back({"HexDataWithoutSegmentIsOutOfRange", "data.HEX", Lines({HexRecord(0, 0x1000, {1, 2, 3}), HexEof}),
                 false, {CRC, NG}, {Range}, Base::All00, {}, false});
    v.push_back({"HexBadChecksumLaterLinesStillExamined", "data.hex",
                 Lines({HexRecord(0, 0xFF00, {1, 2}, +1), HexRecord(0, 0x1000, {3}), HexRecord(0, 0x2000, {4}), HexEof}),
                 false, {CRC, NG}, {Range}, Base::All00, {}, false});
    v.push_back({"HexBadChecksumWithoutMessage", "data.hex",
                 Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2}, -1), HexRecord(0, 0xFF10, {3}), HexEof}),
                 false, {CRC, NG}, {}, Base::All00, {}, false});
    v.push_back({"HexBadSegmentChecksum", "seg.hex", Lines({":02000002F0000D", HexEof}), false, {CRC, NG}, {},
                 Base::All00, {}, false});
    v.push_back({"HexShortLine", "short.hex", Lines({":10"}), false, {CRC, NG}, {}, Base::All00, {}, false});
    v.push_back({"HexNonHexBreaksTheChecksum", "nonhex.hex",
                 Lines({":02000002F0000C", ReplaceAt(HexRecord(0, 0xFF00, {0x5A}), 9, "Z?")}), false, {CRC, NG}, {},
                 Base::All00, {}, false});
    // Segment F000 puts offsets FF00-FFFF at 0xFFF00-0xFFFFF: skipped, nothing written.
    v.push_back({"HexFFF00RecordsAreSkipped", "skip.hex",
                 Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2, 3, 4}), HexRecord(0, 0xFFF0, {5}), HexEof}), true,
                 {CRC, OK}, {}, Base::Original, {}, true});
    // End of file, extended linear address, start addresses: ignored, and
    // so are data or segment records with more than 128 bytes.
    v.push_back({"HexOtherRecordTypesAreIgnored", "types.hex",
                 Lines({":02000004FFFCFF", HexRecord(5, 0, {0xFF, 0xFC, 0, 0}), HexRecord(3, 0, {0, 0, 0, 0}),
                        HexRecord(0, 0x1000, std::vector<uint8_t>(129, 0x33)), HexRecord(2, 0, std::vector<uint8_t>(129, 1)),
                        HexEof}),
                 true, {CRC, OK}, {}, Base::Original, {}, true});
    // A blank line reads as an empty data record at the segment base (every
    // field reads 0 and the checksum 0 agrees), which is out of range.
    v.push_back({"HexBlankLineIsAnEmptyRecordAtTheSegmentBase", "blank.hex",
                 Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1}), "", HexEof}), false, {CRC, NG}, {Range},
                 Base::All00, {}, false});
    v.push_back({"HexEmptyFile", "empty.hex", "", true, {CRC, OK}, {}, Base::Original, {}, true});
    return v;
}

class FileCaseTest : public ImageFixture, public ::testing::WithParamInterface<FileCase> {};

} // namespace

TEST_P(FileCaseTest, OutcomeOfPart62) {
    const FileCase& fc = GetParam();
    TempDir dir;
    const fs::path file = dir / fc.fileName;
    WriteText(file, fc.content);

    std::vector<uint8_t> expected;
    switch (fc.base) {
    case Base::Original: expected = EmbeddedImage(); break;
    case Base::AllFF: expected.assign(ImageSize, 0xFF); break;
    case Base::All00: expected.assign(ImageSize, 0x00); break;
    }
    for (const Patch& p : fc.patches)
        std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + std::ptrdiff_t(p.address - 0xFFFC0000u));
    std::vector<std::string> log = fc.log;
    for (std::string& line : log)
        if (line == CRC) line = CrcLine(expected);

    EXPECT_EQ(DropImageFile(*window, Utf8(file)), fc.result);
    EXPECT_EQ(pane.lines, log);
    EXPECT_EQ(boxes.shown, fc.boxes);
    EXPECT_EQ(cont->ImageLoaded, fc.loaded);
    ASSERT_EQ(cont->ImageBuffer.size(), expected.size());
    EXPECT_TRUE(cont->ImageBuffer == expected) << "buffer differs";
}

INSTANTIATE_TEST_SUITE_P(Part62, FileCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

namespace {

class ImageFileTest : public ImageFixture {};
class ImageFileQuietTest : public ImageFixture {
protected:
    ImageFileQuietTest() : ImageFixture(false) {}
};

} // namespace

TEST_F(ImageFileTest, MissingFileShowsTheReadErrorAndChangesNothing) {
    TempDir dir;
    const fs::path file = dir / "missing.mot";
    cont->ImageBuffer[5] = 0x12;
    const std::vector<uint8_t> before = cont->ImageBuffer;

    EXPECT_FALSE(DropImageFile(*window, Utf8(file)));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("Cannot open file \"" + Utf8(file) + "\".", 0), 0u) << boxes.shown[0];
    // The read error passes through the drop handler: no OK/NG line, no CRC line.
    EXPECT_TRUE(pane.lines.empty());
    EXPECT_TRUE(cont->ImageLoaded);
    EXPECT_TRUE(cont->ImageBuffer == before);
}

TEST_F(ImageFileTest, FolderIsNotAReadableFile) {
    TempDir dir;
    const fs::path folder = dir / "image.hex";
    fs::create_directory(folder);
    const std::vector<uint8_t> before = cont->ImageBuffer;

    EXPECT_FALSE(DropImageFile(*window, Utf8(folder)));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(Utf8(folder)), std::string::npos);
    EXPECT_TRUE(pane.lines.empty());
    EXPECT_TRUE(cont->ImageLoaded);
    EXPECT_TRUE(cont->ImageBuffer == before);
}

TEST_F(ImageFileTest, LoadersPassReadErrorsToTheCaller) {
    TempDir dir;
    EXPECT_THROW(LoadImageFile(*cont, Utf8(dir / "missing.MOT")), ImageFileError);
    EXPECT_THROW(LoadMotFile(*cont, Utf8(dir / "missing.mot")), ImageFileError);
    EXPECT_THROW(LoadHexFile(*cont, Utf8(dir / "missing.hex")), ImageFileError);
    EXPECT_TRUE(pane.lines.empty());
}

TEST_F(ImageFileTest, EmptyPathLoadsNothing) {
    EXPECT_FALSE(DropImageFile(*window, ""));
    EXPECT_TRUE(pane.lines.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ImageFileTest, DotInAFolderNameIsNoExtension) {
    TempDir dir;
    fs::create_directory(dir / "fw.mot");
    const fs::path file = dir / "fw.mot" / "image";
    WriteText(file, Lines({SRecord(3, 0xFFFC0000u, {1})}));
    EXPECT_FALSE(DropImageFile(*window, Utf8(file)));
    EXPECT_EQ(pane.lines, std::vector<std::string>{NG});
}

TEST_F(ImageFileTest, LongUtf8PathIsNotCut) {
    TempDir dir;
    fs::path folder = dir.path();
    // Well over 255 characters, with Japanese folder names.
    for (int i = 0; i < 6; ++i) folder /= fs::path(u8"ファームウェア更新用フォルダ_" + std::u8string(40, u8'x'));
    fs::create_directories(folder);
    const fs::path file = folder / fs::path(u8"新しいファームウェア.MOT");
    WriteText(file, Lines({SRecord(3, 0xFFFC0000u, {0x42})}));
    const std::string path = Utf8(file);
    ASSERT_GT(path.size(), 400u);

    EXPECT_TRUE(DropImageFile(*window, path));
    EXPECT_EQ(pane.lines.back(), OK);
    EXPECT_EQ(cont->ImageBuffer[0], 0x42);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ImageFileTest, RecordPastTheBufferLengthensIt) {
    // 512 KB range after start-up: the buffer keeps its 262144 bytes until a
    // record reaches past them.
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 14);
    ASSERT_EQ(cont->ImageStart, 0xFFF80000u);
    ASSERT_TRUE(ParseMotLines(*cont, {SRecord(3, 0xFFFFFFF0u, std::vector<uint8_t>(16, 0x77)),
                                      SRecord(3, 0xFFF80000u, {0x01})}));
    ASSERT_EQ(cont->ImageBuffer.size(), 0x80000u);
    EXPECT_EQ(cont->ImageBuffer[0], 0x01);
    for (size_t i = 1; i < 0x7FFF0; ++i) ASSERT_EQ(cont->ImageBuffer[i], 0xFF) << i;
    for (size_t i = 0x7FFF0; i < 0x80000; ++i) EXPECT_EQ(cont->ImageBuffer[i], 0x77);
    EXPECT_EQ(pane.lines, std::vector<std::string>{Done(17)});
}

TEST_F(ImageFileTest, ParsersLeaveImageLoadedToTheLoaders) {
    cont->ResetImageBuffer();
    EXPECT_TRUE(ParseMotLines(*cont, {SRecord(3, 0xFFFC0000u, {1})}));
    EXPECT_FALSE(cont->ImageLoaded);
    EXPECT_TRUE(ParseHexLines(*cont, {HexEof}));
    EXPECT_FALSE(cont->ImageLoaded);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ImageFileTest, HexWritesOverTheCurrentContent) {
    // No HEX record reaches the user area, but with the buffer's own range
    // moved down the parser's writes land over what is there.
    cont->ImageStart = 0x00000000u; // a test-only range: offset = address
    const std::vector<uint8_t> before = cont->ImageBuffer;
    ASSERT_TRUE(ParseHexLines(*cont, {":020000021000EC", HexRecord(0, 0x0010, {0xDE, 0xAD}), HexEof}));
    std::vector<uint8_t> expected = before;
    expected[0x10010] = 0xDE;
    expected[0x10011] = 0xAD;
    EXPECT_TRUE(cont->ImageBuffer == expected);
    EXPECT_EQ(pane.lines, std::vector<std::string>{Done(2)});
}

TEST_F(ImageFileQuietTest, WithoutDebugDisplayOnlyTheForcedLineShows) {
    TempDir dir;
    WriteText(dir / "a.mot", Lines({SRecord(3, 0xFFFC0000u, {1})}));
    WriteText(dir / "b.mot", Lines({SRecord(3, 0xFFFC0000u, {1}, 1)}));
    EXPECT_TRUE(DropImageFile(*window, Utf8(dir / "a.mot")));
    EXPECT_FALSE(DropImageFile(*window, Utf8(dir / "b.mot")));
    EXPECT_EQ(pane.lines, (std::vector<std::string>{OK, NG}));
}

TEST(HexValue, ReadsHexadecimalText) {
    EXPECT_EQ(HexValue(""), 0u);
    EXPECT_EQ(HexValue("0"), 0u);
    EXPECT_EQ(HexValue("1A"), 0x1Au);
    EXPECT_EQ(HexValue("fF"), 0xFFu);
    EXPECT_EQ(HexValue("FFFC0000"), 0xFFFC0000u);
    EXPECT_EQ(HexValue("FFFFFFFF"), 0xFFFFFFFFu);
    // Every other character is the digit 0, in its place.
    EXPECT_EQ(HexValue("G1"), 0x01u);
    EXPECT_EQ(HexValue("1G"), 0x10u);
    EXPECT_EQ(HexValue(" 1"), 0x01u);
    EXPECT_EQ(HexValue("1 2"), 0x102u);
}
