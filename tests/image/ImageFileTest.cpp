// Image files dropped on the main window, with every outcome a load can
// have: log lines, message boxes, buffer and ImageLoaded.
#include "ImageCrc.h"
#include "ImageFile.h"

#include "ImageTestSupport.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

using namespace imagetest;

namespace {

const std::string OK = "OK: Read ROM Data";
const std::string NG = "NG: Read ROM Data";
const std::string CRC = "{CRC}"; // the CRC line of the expected buffer
const std::string Range = "データが、範囲外です！！";
// A file that puts nothing where an update writes (default range).
const std::string NoData = "ファイルに、書き込む範囲 FFFC0000-FFFFBFFF のデータがありません！！";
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
                        "", "  ", "hello", SRecord(3, 0xFFFC0200u, {8}), "S9030000FC"}),
                 true, {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0200u, {8}}}, true});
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
    v.push_back({"MotLfAndCrOnlyLineEnds", "ends.mot",
                 SRecord(3, 0xFFFC0000u, {1}) + "\n" + SRecord(3, 0xFFFC0001u, {2}) + "\r" +
                     SRecord(3, 0xFFFC0002u, {3}),
                 true, {Done(3), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {1, 2, 3}}}, true});
    v.push_back({"MotUtf8ByteOrderMark", "bom.mot", "\xEF\xBB\xBF" + Lines({SRecord(3, 0xFFFC0000u, {5})}), true,
                 {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {5}}}, true});
    // The top record of the range fills the buffer exactly; a record that
    // runs past 0xFFFFFFFF loses the bytes that have no address.
    v.push_back({"MotTopOfTheAddressSpace", "top.mot",
                 Lines({SRecord(3, 0xFFFC0000u, {9}), SRecord(3, 0xFFFFFFF8u, {1, 2, 3, 4}),
                        SRecord(3, 0xFFFFFFFCu, {5, 6, 7, 8, 0xA, 0xB})}),
                 true, {Done(11), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {9}}, {0xFFFFFFF8u, {1, 2, 3, 4, 5, 6, 7, 8}}},
                 true});

    // --- extensions ----------------------------------------------------------
    const std::string goodMot = Lines({SRecord(3, 0xFFFC0000u, {1})});
    v.push_back({"OtherExtensionIsNotRead", "firmware.s28", goodMot, false, {NG}, {}, Base::Original, {}, true});
    v.push_back({"NoExtensionIsNotRead", "firmware", goodMot, false, {NG}, {}, Base::Original, {}, true});
    v.push_back({"OnlyTheLastExtensionCounts", "firmware.mot.txt", goodMot, false, {NG}, {}, Base::Original, {},
                 true});
    v.push_back({"MixedCaseHexExtension", "firmware.Hex", Lines({":02000004FFFCFF", HexRecord(0, 0x0000, {1, 2}), HexEof}),
                 true, {Done(2), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {1, 2}}}, true});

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
                 Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2, 3, 4}), HexRecord(0, 0xFFF0, {5}),
                        ":02000004FFFCFF", HexRecord(0, 0x0010, {6}), HexEof}),
                 true, {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0010u, {6}}}, true});
    // Extended linear address records (type 04) give the upper 16 address
    // bits; the last type 02 or 04 record sets the base.
    v.push_back({"HexLinearAddressRecords", "linear.hex",
                 Lines({":02000004FFFCFF", HexRecord(0, 0x0000, {1, 2, 3}), HexRecord(0, 0xFFFE, {4, 5}),
                        ":02000004FFFDFE", HexRecord(0, 0x0000, {6}), ":02000004FFFFFC", HexRecord(0, 0xBFFF, {7}),
                        HexRecord(0, 0xFFFF, {8}), HexEof}),
                 true, {Done(8), CRC, OK}, {}, Base::AllFF,
                 {{0xFFFC0000u, {1, 2, 3}}, {0xFFFCFFFEu, {4, 5}}, {0xFFFD0000u, {6}}, {0xFFFFBFFFu, {7}},
                  {0xFFFFFFFFu, {8}}},
                 true});
    v.push_back({"HexSegmentAfterLinearReplacesTheBase", "mixed.hex",
                 Lines({":02000004FFFCFF", HexRecord(0, 0x0000, {1}), ":02000002F0000C", HexRecord(0, 0xFF00, {2}),
                        ":02000004FFFCFF", HexRecord(0, 0x0001, {3}), HexEof}),
                 true, {Done(2), CRC, OK}, {}, Base::AllFF, {{0xFFFC0000u, {1, 3}}}, true});
    v.push_back({"HexLinearAddressOutOfRange", "low.hex",
                 Lines({":02000004FFFCFF", HexRecord(0, 0x0000, {1}), ":020000040010EA", HexRecord(0, 0x0000, {2}),
                        HexEof}),
                 false, {CRC, NG}, {Range}, Base::All00, {}, false});
    v.push_back({"HexBadLinearAddressChecksum", "seg.hex", Lines({":02000004FFFC00", HexRecord(0, 0x0000, {1}), HexEof}),
                 false, {CRC, NG}, {Range}, Base::All00, {}, false});
    // End of file, start addresses: ignored, and so are data, segment and
    // linear address records with more than 128 bytes.
    v.push_back({"HexOtherRecordTypesAreIgnored", "types.hex",
                 Lines({":02000004FFFCFF", HexRecord(5, 0, {0xFF, 0xFC, 0, 0}), HexRecord(3, 0, {0, 0, 0, 0}),
                        HexRecord(0, 0x1000, std::vector<uint8_t>(129, 0x33)), HexRecord(2, 0, std::vector<uint8_t>(129, 1)),
                        HexRecord(4, 0, std::vector<uint8_t>(129, 0)), HexRecord(0, 0x0020, {0x44}), HexEof}),
                 true, {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0020u, {0x44}}}, true});
    // Blank lines (a trailing one is common) are passed over in both formats.
    v.push_back({"HexBlankLinesAreSkipped", "blank.hex",
                 Lines({"", ":02000004FFFCFF", HexRecord(0, 0x0100, {1}), "", " \t", HexEof, ""}), true,
                 {Done(1), CRC, OK}, {}, Base::AllFF, {{0xFFFC0100u, {1}}}, true});

    // --- files that hold no firmware -----------------------------------------
    // Nothing lands in ImageStart..CrcEnd, the part an update writes: the
    // load fails and names that range, whatever the format.
    const std::string topOnly = Lines({SRecord(3, 0xFFFFC000u, {1, 2}), SRecord(3, 0xFFFFFFFCu, {3, 4, 5, 6})});
    for (const auto& [name, file, content] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"MotEmptyFile", "empty.mot", ""},
             {"MotOnlyS1Records", "s1.mot", Lines({"S1130000000102030405060708090A0B0C0D0E0F74", "S9030000FC"})},
             {"MotOnlyHeaderCountAndEnd", "frame.mot", Lines({S0, "S5030001FB", "S9030000FC", S7})},
             {"MotOnlyTheTopSixteenKilobytes", "top.mot", topOnly},
             {"MotOnlySkippedFFF00Records", "skip.mot", Lines({SRecord(3, 0x000FFF00u, {1}), SRecord(2, 0xFFFF00u, {2})})},
             {"MotOnlyBlankLines", "blank.mot", "\r\n  \r\n\r\n"},
         })
        v.push_back({name, file, content, false, {CRC, NG}, {NoData}, Base::AllFF, {}, false});
    for (const auto& [name, file, content] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"HexEmptyFile", "empty.hex", ""},
             {"HexOnlyAnEndOfFileRecord", "eof.hex", Lines({HexEof})},
             {"HexOnlyAddressRecords", "addr.hex", Lines({":02000004FFFCFF", ":02000002F0000C", HexEof})},
             {"HexOnlyTheTopSixteenKilobytes", "top.hex",
              Lines({":02000004FFFFFC", HexRecord(0, 0xC000, {1, 2}), HexRecord(0, 0xFFF0, {3}), HexEof})},
             {"HexOnlySkippedFFF00Records", "skip.hex", Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2}), HexEof})},
         })
        v.push_back({name, file, content, false, {CRC, NG}, {NoData}, Base::All00, {}, false});
    return v;
}

class FileCaseTest : public ImageFixture, public ::testing::WithParamInterface<FileCase> {};

} // namespace

TEST_P(FileCaseTest, Outcome) {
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

INSTANTIATE_TEST_SUITE_P(ImageFiles, FileCaseTest, ::testing::ValuesIn(Cases()),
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

TEST_F(ImageFileTest, RecordBelowTheBufferGrowsItDownwards) {
    // 512 KB range after start-up: the buffer holds 0xFFFC0000..0xFFFFFFFF
    // until a record lands below that.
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
    EXPECT_TRUE(ParseHexLines(*cont, {":02000004FFFCFF", HexRecord(0, 0, {1}), HexEof}));
    EXPECT_FALSE(cont->ImageLoaded);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ImageFileTest, NoFirmwareMessageNamesTheRangeOfTheRomSize) {
    EXPECT_EQ(NoFirmwareMessage(*cont), NoData);
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 18);
    EXPECT_EQ(NoFirmwareMessage(*cont), "ファイルに、書き込む範囲 FFE00000-FFFFBFFF のデータがありません！！");
    // With 2 MB a file whose data lies only below the built-in image's
    // addresses is firmware; with 32 KB the same file is out of range.
    EXPECT_TRUE(ParseMotLines(*cont, {SRecord(3, 0xFFE00000u, {1})}));
    cont->ApplyDeviceSettings(cont->Settings.fCPUType, 5);
    EXPECT_FALSE(ParseMotLines(*cont, {SRecord(3, 0xFFE00000u, {1})}));
    EXPECT_EQ(boxes.shown, std::vector<std::string>{Range});
}

namespace {

// One file of a drop sequence and what the drop must give.
struct Drop {
    std::string name;
    std::string content;
    bool ok;
    std::vector<Patch> data; // a good load: the image is erased flash plus these bytes
};

const std::string GoodMot = Lines({SRecord(3, 0xFFFC0000u, {0x11, 0x22}), SRecord(3, 0xFFFD0000u, {0x33})});
const std::string GoodHex = Lines({":02000004FFFCFF", HexRecord(0, 0x0010, {0x44}), HexEof});
const std::string BadHex = Lines({":02000004FFFCFF", HexRecord(0, 0x0000, {1}, +1), HexEof});
const std::string BadMot = Lines({SRecord(3, 0xFFFC0000u, {1}, +1)});

} // namespace

TEST_F(ImageFileTest, NoDropSequenceLeavesAStaleOrClearedBufferLoaded) {
    const Drop goodMot{"a.mot", GoodMot, true, {{0xFFFC0000u, {0x11, 0x22}}, {0xFFFD0000u, {0x33}}}};
    const Drop goodHex{"b.hex", GoodHex, true, {{0xFFFC0010u, {0x44}}}};
    const Drop badHex{"bad.hex", BadHex, false, {}};
    const Drop badMot{"bad.mot", BadMot, false, {}};
    const Drop emptyHex{"empty.hex", "", false, {}};
    const Drop eofHex{"eof.hex", Lines({HexEof}), false, {}};
    const Drop s1Mot{"s1.mot", Lines({"S1130000000102030405060708090A0B0C0D0E0F74"}), false, {}};
    const Drop topMot{"top.mot", Lines({SRecord(3, 0xFFFFC000u, {1})}), false, {}};
    const std::vector<std::vector<Drop>> sequences = {
        {badHex, emptyHex},     {badHex, eofHex},        {goodMot, s1Mot},  {goodHex, eofHex},
        {goodMot, topMot},      {badHex, goodHex},       {goodMot, goodHex}, {goodHex, goodMot},
        {badMot, emptyHex},     {goodMot, badHex, eofHex}, {badHex, s1Mot, emptyHex},
    };
    for (const auto& seq : sequences) {
        std::string names;
        for (const Drop& d : seq) names += d.name + " ";
        SCOPED_TRACE(names);
        LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
        TempDir dir;
        for (const Drop& d : seq) {
            SCOPED_TRACE(d.name);
            WriteText(dir / d.name, d.content);
            EXPECT_EQ(DropImageFile(*window, Utf8(dir / d.name)), d.ok);
            EXPECT_EQ(cont->ImageLoaded, d.ok);
            EXPECT_FALSE(cont->ImageIsDemo);
            if (!d.ok) continue;
            // Exactly this file's data on erased flash: nothing of the image
            // before, nothing of a failed load's cleared buffer.
            std::vector<uint8_t> expected(ImageSize, 0xFF);
            for (const Patch& p : d.data)
                std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + std::ptrdiff_t(p.address - 0xFFFC0000u));
            EXPECT_TRUE(cont->ImageBuffer == expected);
        }
    }
}

TEST_F(ImageFileTest, DemoImageFlagFollowsTheImage) {
    EXPECT_EQ(cont->ImageIsDemo, EmbeddedFirmwareIsDemo());
    LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), true);
    TempDir dir;
    // A file that cannot be read changes nothing: the demo image stays.
    EXPECT_FALSE(DropImageFile(*window, Utf8(dir / "missing.mot")));
    EXPECT_TRUE(cont->ImageIsDemo);
    WriteText(dir / "other.txt", GoodMot);
    EXPECT_FALSE(DropImageFile(*window, Utf8(dir / "other.txt")));
    EXPECT_TRUE(cont->ImageIsDemo);
    WriteText(dir / "a.mot", GoodMot);
    EXPECT_TRUE(DropImageFile(*window, Utf8(dir / "a.mot")));
    EXPECT_FALSE(cont->ImageIsDemo);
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
