// Writing S-record files: the records against an independent line writer and
// srec_cat, the loader reading them back, and a file that appears under its
// name only when complete.
#include "ImageCrc.h"
#include "ImageFile.h"
#include "ImageWriter.h"

#include "ImageTestSupport.h"
#include "ShellCommand.h"

using namespace imagetest;

namespace {
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 + 11);
    return v;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MotWriter : public ImageFixture {
  protected:
    TempDir dir;
};
} // namespace

TEST_F(MotWriter, RecordsFollowTheFormatRules) {
    const std::vector<uint8_t> data = Pattern(40);
    const std::vector<std::string> expected = {
        "S0050000414277", // "AB"
        SRecord(3, 0xFFFC0000, std::vector<uint8_t>(data.begin(), data.begin() + 32)),
        SRecord(3, 0xFFFC0020, std::vector<uint8_t>(data.begin() + 32, data.end())),
        "S705FFFC0000FF",
    };
    EXPECT_EQ(MotLines("AB", 0xFFFC0000, data.data(), data.size()), expected);
    // Bytes a header cannot carry as text become '?'; the header stays one short line.
    EXPECT_EQ(MotLines("a\nb", 0, nullptr, 0).front(), "S0060000613F62F7");
    EXPECT_EQ(MotLines(std::string(100, 'x'), 0, nullptr, 0).front().size(), 4u + 4 + 64 * 2 + 2);
}

TEST_F(MotWriter, TheLoaderAndSrecCatReadTheWholeAreaBack) {
    // Erased units too: a file of an erased area still loads as data for the area.
    std::vector<uint8_t> area = EmbeddedImage();
    area.resize(CrcCovered);
    std::fill(area.begin(), area.begin() + 0x1000, uint8_t(0xFF));
    const fs::path file = dir / "area.mot";
    WriteText(file, JoinLinesCrLf(MotLines("ZK4 test", 0xFFFC0000, area.data(), area.size())));

    pane.lines.clear();
    ASSERT_TRUE(DropImageFile(*window, Utf8(file)));
    EXPECT_TRUE(std::equal(area.begin(), area.end(), cont->ImageBuffer.begin()));
    EXPECT_EQ(ImageCrc(*cont), BitwiseX25(area, CrcCovered));
    EXPECT_EQ(pane.lines.front(), "プログラムデータ読み込み終了[" + std::to_string(CrcCovered) + "Bytes]");

    const std::string srecCat = shell::InstalledTool(ZK4_SREC_CAT);
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed";
    const fs::path bin = dir / "area.bin";
    ASSERT_EQ(shell::Run(srecCat,
                         shell::Quote(Utf8(file)) + " -offset -0xFFFC0000 -o " + shell::Quote(Utf8(bin)) + " -binary"),
              0);
    EXPECT_TRUE(ReadBinary(bin) == area) << "srec_cat read other bytes (or found a bad checksum)";
}

TEST_F(MotWriter, AFileAppearsOnlyWhenComplete) {
    const fs::path target = dir / "backup.mot";
    const fs::path temp = dir / "backup.mot.tmp";
    WriteText(target, "old");
    std::string error;
    {
        TFileReplacement file;
        ASSERT_TRUE(file.Begin(Utf8(target), error)) << error;
        EXPECT_TRUE(fs::exists(temp));
        EXPECT_EQ(ReadAll(target), "old") << "the file under the name is untouched until the commit";
        // Dropped without a commit: as after a failed read-out.
    }
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(ReadAll(target), "old");

    TFileReplacement file;
    ASSERT_TRUE(file.Begin(Utf8(target), error)) << error;
    ASSERT_TRUE(file.Commit("new\r\n", error)) << error;
    EXPECT_EQ(ReadAll(target), "new\r\n");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(MotWriter, AFileThatCannotBeCreatedFailsAtTheBeginning) {
    fs::create_directories(dir / "folder.mot");
    for (const fs::path& p : {dir / "missing" / "backup.mot", dir / "folder.mot"}) {
        TFileReplacement file;
        std::string error;
        EXPECT_FALSE(file.Begin(Utf8(p), error)) << Utf8(p);
        EXPECT_FALSE(error.empty()) << Utf8(p);
        EXPECT_FALSE(file.Commit("x", error)) << "nothing to commit after a failed beginning";
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.mot"));
}
