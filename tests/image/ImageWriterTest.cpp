// Writing S-record files: the records against an independent line writer and
// srec_cat, and the loader reading them back.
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
