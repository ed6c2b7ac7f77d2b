// Image files dropped on the main window: read errors, paths, the ROM size's
// range, and what a sequence of drops leaves in the image.
#include "ImageCrc.h"
#include "ImageFile.h"

#include "ImageTestSupport.h"

#include <algorithm>
#include <utility>

using namespace imagetest;

namespace {

const std::string OK = "OK: Read ROM Data";
const std::string NG = "NG: Read ROM Data";
const std::string Range = "データが、範囲外です！！";
// A file that puts nothing where an update writes (default range).
const std::string NoData = "ファイルに、書き込む範囲 FFFC0000-FFFFBFFF のデータがありません！！";
std::string Done(int bytes) { return "プログラムデータ読み込み終了[" + std::to_string(bytes) + "Bytes]"; }

std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

const std::string HexEof = ":00000001FF";

struct Patch {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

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
    // Removed from the bottom up, whatever the checks find: the C library
    // of a Windows build cannot list a folder this deep, so the temporary
    // folder's removal alone would leave it behind.
    struct BottomUp {
        fs::path top, file;
        ~BottomUp() {
            std::error_code ec;
            fs::remove(file, ec);
            for (fs::path p = file.parent_path(); p != top && p.has_relative_path(); p = p.parent_path())
                fs::remove(p, ec);
        }
    } cleanup{dir.path(), file};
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
