// zk4update-cli --image-info, run as a user runs it.
#include "ImageTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

using namespace imagetest;

namespace {

// Each test writes a small firmware file into its own directory, runs the command-line program as
// a child process through RunCli, and checks what comes back in Result. Output that must match
// exactly is split with LinesOf and compared as a whole list, so an extra, missing or reordered
// line fails. Elsewhere a substring search is enough. The exit codes keep the failures apart: 64
// for a bad command line, 65 for a file that was read but refused, 66 for one that cannot be
// opened.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliImageInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only one application object may exist per process, so one that is already there is kept.
        // Qt holds argc by reference and keeps using argv, which is why all of these are static
        // and outlive this function.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "image_cli_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    static Result RunCli(const QStringList& args) {
        QProcess p;
        // The arguments go to the program as a list, without a shell, so a path with spaces stays
        // one argument.
        p.start(QString::fromUtf8(ZK4_CLI_PATH), args);
        EXPECT_TRUE(p.waitForFinished(60000)) << "zk4update-cli did not finish";
        Result r;
        // A crash becomes -1, which no test expects, so it cannot pass for a real exit code.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    // A final newline adds no empty entry, but blank lines in between are kept: "a\n\nb\n" gives
    // "a", "", "b", and empty text gives no lines.
    static std::vector<std::string> LinesOf(const std::string& text) {
        std::vector<std::string> lines;
        size_t i = 0;
        while (i < text.size()) {
            size_t e = text.find('\n', i);
            if (e == std::string::npos) e = text.size();
            lines.push_back(text.substr(i, e - i));
            i = e + 1;
        }
        return lines;
    }

    TempDir dir;
};

} // namespace

const std::string DemoLine = "Image: the built-in demo image (not firmware for a real reader/writer)";
const std::string NoData = "ファイルに、書き込む範囲 FFFC0000-FFFFBFFF のデータがありません！！";

TEST_F(CliImageInfoTest, BuiltInImage) {
    const Result r = RunCli({"--image-info"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> image = EmbeddedImage();
    std::vector<std::string> expected{"Start address: FFFC0000", "End address: FFFFFFFF", CrcLine(image)};
    // A build with a real firmware image shows nothing extra.
    if (EmbeddedFirmwareIsDemo()) expected.insert(expected.begin(), DemoLine);
    EXPECT_EQ(LinesOf(r.out), expected);
    if (EmbeddedFirmwareIsDemo()) {
        // CrcLine is worked out from the embedded bytes and would follow a changed demo image;
        // this literal would not.
        EXPECT_NE(r.out.find("CRC: 6945"), std::string::npos);
    }
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(CliImageInfoTest, FilesWithoutFirmwareAreRefused) {
    // Nothing for 0xFFFC0000-0xFFFFBFFF: the load fails with the message on
    // standard error, whatever the format.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"s1.mot", "S1130000000102030405060708090A0B0C0D0E0F74\n"},
        {"empty.mot", ""},
        {"top.mot", SRecord(3, 0xFFFFC000u, {1}) + "\n"},
        {"eof.hex", ":00000001FF\n"},
        {"top.hex", ":02000004FFFFFC\n" + HexRecord(0, 0xC000, {1}) + "\n:00000001FF\n"},
    };
    // Each file misses the range differently: an address far below it, no records, or a byte at
    // FFFFC000, one past its end. In top.hex that address is upper half FFFF plus offset C000.
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        const fs::path file = dir / name;
        WriteText(file, content);
        const Result r = RunCli({"--image-info", "--image", QString::fromStdString(Utf8(file))});
        EXPECT_EQ(r.exitCode, 65);
        const std::vector<std::string> lines = LinesOf(r.out);
        // Stops the test before lines[0] would index an empty vector.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "NG: Read ROM Data");
        EXPECT_EQ(r.out.find(DemoLine), std::string::npos);
        EXPECT_NE(r.err.find(NoData), std::string::npos) << r.err;
    }
}

TEST_F(CliImageInfoTest, HexFileWithLinearAddressRecords) {
    const fs::path file = dir / "fw.hex";
    // Upper half FFFC with offset 0000 puts the three bytes at FFFC0000. The blank line after the
    // end record must do no harm.
    WriteText(file, ":02000004FFFCFF\n" + HexRecord(0, 0x0000, {1, 2, 3}) + "\n:00000001FF\n\n");
    const Result r = RunCli({"--image-info", "--image", QString::fromStdString(Utf8(file))});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Addresses the file does not mention count as erased, 0xFF.
    std::vector<uint8_t> expected(ImageSize, 0xFF);
    expected[0] = 1, expected[1] = 2, expected[2] = 3;
    EXPECT_EQ(LinesOf(r.out), (std::vector<std::string>{"OK: Read ROM Data", "Start address: FFFC0000",
                                                         "End address: FFFFFFFF", CrcLine(expected)}));
}

TEST_F(CliImageInfoTest, GoodFileWithDebugLines) {
    const fs::path file = dir / "fw.mot";
    WriteText(file, SRecord(3, 0xFFFC0000u, {1, 2, 3}) + "\n");
    const Result r = RunCli({"--image-info", "--debug", "--image", QString::fromStdString(Utf8(file))});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> expected(ImageSize, 0xFF);
    expected[0] = 1, expected[1] = 2, expected[2] = 3;
    // With --debug the CRC line appears twice, first from the load and then in the summary.
    EXPECT_EQ(LinesOf(r.out), (std::vector<std::string>{"プログラムデータ読み込み終了[3Bytes]", CrcLine(expected),
                                                         "OK: Read ROM Data", "Start address: FFFC0000",
                                                         "End address: FFFFFFFF", CrcLine(expected)}));
}

TEST_F(CliImageInfoTest, BrokenFileIsRefused) {
    const fs::path file = dir / "broken.MOT";
    // The last argument is the only difference from the record that GoodFileWithDebugLines loads.
    WriteText(file, SRecord(3, 0xFFFC0000u, {1, 2, 3}, 1) + "\n");
    const Result r = RunCli({"--image-info", "--image", QString::fromStdString(Utf8(file))});
    EXPECT_EQ(r.exitCode, 65);
    // 399F is the CRC of a fully erased image, so nothing of 1, 2, 3 may remain after the refusal.
    EXPECT_EQ(LinesOf(r.out), (std::vector<std::string>{"NG: Read ROM Data", "Start address: FFFC0000",
                                                         "End address: FFFFFFFF", "CRC: 399F"}));
}

TEST_F(CliImageInfoTest, OutOfRangeShowsTheMessageOnStandardError) {
    const fs::path file = dir / "range.mot";
    WriteText(file, SRecord(3, 0x00100000u, {1}) + "\n");
    const Result r = RunCli({"--image-info", "--image", QString::fromStdString(Utf8(file))});
    EXPECT_EQ(r.exitCode, 65);
    EXPECT_NE(r.out.find("NG: Read ROM Data"), std::string::npos);
    // This is a different message from NoData, which the record at address 0000 gets.
    EXPECT_NE(r.err.find("データが、範囲外です！！"), std::string::npos) << r.err;
}

TEST_F(CliImageInfoTest, UnreadableFileExitsSixtySix) {
    // The file is deliberately never written.
    const fs::path file = dir / "missing.mot";
    const Result r = RunCli({"--image-info", "--image", QString::fromStdString(Utf8(file))});
    EXPECT_EQ(r.exitCode, 66);
    EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Read ROM Data"), std::string::npos);
}

TEST_F(CliImageInfoTest, UsageErrors) {
    EXPECT_EQ(RunCli({"--no-such-option"}).exitCode, 64);
    EXPECT_EQ(RunCli({"--image-info", "extra"}).exitCode, 64);
    EXPECT_EQ(RunCli({"--image-info", "--image"}).exitCode, 64);
}

TEST_F(CliImageInfoTest, HelpListsTheOptions) {
    const Result r = RunCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // "--image" alone would also match inside "--image-info", so its <FILE> part is searched for
    // too.
    for (const char* option : {"--image-info", "--image <FILE>", "--debug", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}
