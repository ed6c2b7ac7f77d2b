// Undo and proof around an update, whole runs against the simulated
// reader/writer in virtual time: the backup before the erase, the read-only
// run, and the read-back after the CRC check.
#include "Backup.h"
#include "TestFiles.h"
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "ImageCrc.h"
#include "ImageFile.h"
#include "UpdateRecord.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// 240 KiB: the 256 KiB from 0xFFFC0000 less the top 16 KiB from 0xFFFFC000, which the update
// keeps.
constexpr size_t Area = 0x3C000; // 0xFFFC0000..0xFFFFBFFF, what an update writes

// Empty when the built-in image is not a demo. Concat then adds nothing for it, and a position
// counted in the log must add its size.
const Lines kDemoNotice = EmbeddedFirmwareIsDemo()
                              ? Lines{"内蔵のROMデータはデモ用イメージです（実機用のファームウェアではありません）"}
                              : Lines{};
const Lines kAdviceNothingChanged = {"消去・書き込みは行っていません。R/Wのファームウェアは変更していません。",
                                     "保存先のフォルダ、R/Wの接続を確認してください。",
                                     "ソフトを終了し、R/Wの電源を入れ直してから、もう一度実行してください。"};

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Pads with zeros on the left, so Hex(0xA, 4) is "000A"; a value with more digits than asked is
// not cut. The buffer bounds the result at 15 characters.
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
    return buf;
}

// True as soon as one command in the boot program's record is in the list; order and number do not
// matter. Most tests use it to show that something was not sent.
bool Heard(const RigDevice& d, std::initializer_list<uint8_t> commands) {
    for (uint8_t c : d.boot->commands)
        if (std::find(commands.begin(), commands.end(), c) != commands.end()) return true;
    return false;
}

// The progress displays, watched: when the erase step begins, whatever the
// backup left behind is looked at before a single erase command goes out.
class WatchedProgress : public IMainProgress {
  public:
    // Either callback may be left empty. `inner` is held by reference and must outlive this
    // object.
    WatchedProgress(IMainProgress& inner, std::function<void(const std::string&)> onTitle,
                    std::function<void(const std::string&)> onAddress = {})
        : inner_(inner), onTitle_(std::move(onTitle)), onAddress_(std::move(onAddress)) {}
    void SetGauge(int percent) override { inner_.SetGauge(percent); }
    void SetTitle(const std::string& text) override {
        // The callback runs before the recorder gets the text, and the run waits for it, so it
        // sees the device and the folder as they are at that moment.
        if (onTitle_) onTitle_(text);
        inner_.SetTitle(text);
    }
    void SetAddressText(const std::string& text) override {
        if (onAddress_) onAddress_(text);
        inner_.SetAddressText(text);
    }

  private:
    IMainProgress& inner_;
    std::function<void(const std::string&)> onTitle_, onAddress_;
};

// Gives a test its own empty folder and one rig. Tests that go through a table of cases build a
// rig per case instead and use only the folder from here.
struct Backup : ::testing::Test {
    Backup() {
        // The counter keeps folders apart within one process. It starts at 0 again in the next
        // process, where the test's name keeps different tests apart.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() / ("zk4-backup-" + std::to_string(counter++) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a folder of this name; its files would upset the
        // tests that count what is there.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Backup() override {
        // With an error code the removal does not throw, which would end the program from inside a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The log of the run alone, without the start-up lines.
    Lines RunLog(size_t from) const { return Lines(rig.pane.lines.begin() + long(from), rig.pane.lines.end()); }

    UpdateRig rig;
    fs::path dir;
};
} // namespace

// Follows one backup through to its use: the file is looked at from inside the run when the erase
// step is announced, then compared with that after the run, then loaded back. The bytes are
// checked against a copy of the flash and the CRC against the device's own, so the tool's reading,
// writing and loading are not judged by each other alone.
TEST_F(Backup, TheOldFirmwareIsInTheFileBeforeTheEraseAndLoadsBack) {
    RigDevice& dev = rig.AddDevice("COM1");
    // The old firmware reaches up to the last byte the update writes, and beyond.
    for (size_t i = 0x20000; i < dev.flash.bytes.size(); ++i) dev.flash.bytes[i] = uint8_t(i * 5 + 1);
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    // Copy and CRC must be taken before the update, which overwrites the flash they describe.
    const std::vector<uint8_t> old = dev.flash.bytes;
    const uint16_t oldCrc = dev.boot->FlashCrc(); // the device's own CRC of what is there
    const fs::path file = dir / "backup.mot";
    rig.update.Options.backupPath = Utf8(file);

    // `fileThere` and `tempThere` start at the failing values, so a run that never announces the
    // erase step fails the checks below.
    bool erased = false, fileThere = false, tempThere = true;
    std::string atErase;
    WatchedProgress watched(rig.progress, [&](const std::string& title) {
        if (title != "イレース") return;
        erased = Heard(dev, {0x4D, 0x48, 0x59});
        fileThere = fs::exists(file);
        // Exactly one entry in the folder means the backup alone; another count means that a
        // temporary file is still there or that nothing is.
        tempThere = std::distance(fs::directory_iterator(dir), fs::directory_iterator()) != 1;
        atErase = ReadAll(file);
    });
    rig.cont->Progress = &watched;
    const size_t from = rig.pane.lines.size();
    rig.Update();

    const Lines expected =
        Concat({kDemoNotice,
                {"", "ボーレート変更 : OK", "書込設定       : OK", "ID照合         : OK", "保存先: " + Utf8(file),
                 "CRC: " + Hex(oldCrc, 4), "バックアップ   : OK", "イレース       : OK", "ライト         : OK",
                 "ベリファイ     : OK", "ボーレート復元 : OK", "", "ROM Verision : DEMO-1.00",
                 "アップデートが正常に終了しました。", ""}});
    EXPECT_EQ(RunLog(from), expected);
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_TRUE(std::equal(dev.flash.bytes.begin(), dev.flash.bytes.begin() + Area, EmbeddedFirmwareData()))
        << "the new image is in the flash";

    EXPECT_FALSE(erased) << "the erase starts after the backup";
    EXPECT_TRUE(fileThere);
    EXPECT_FALSE(tempThere);
    const std::string content = ReadAll(file);
    EXPECT_EQ(atErase, content) << "the file was complete before the erase";
    EXPECT_EQ(content.substr(0, 2), "S0");
    // The end record is 16 characters with its CR LF. Its checksum follows from 05 + FF + FC + 00
    // + 00 = 0x200: the low byte is 00 and its complement FF.
    EXPECT_EQ(content.substr(content.size() - 16), "S705FFFC0000FF\r\n");
    // S0, one S3 record per 32 bytes up to 0xFFFFBFFF (none for the kept top), S7.
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), long(Area / 32 + 2));
    // The count 0x25 is 37: 4 address bytes, 32 data bytes and the checksum. A record at
    // 0xFFFFBFE0 therefore ends at 0xFFFFBFFF and is the last one; the next would start at
    // 0xFFFFC000, in the part that is kept.
    EXPECT_NE(content.find("\r\nS325FFFFBFE0"), std::string::npos);
    EXPECT_EQ(content.find("S325FFFFC000"), std::string::npos);

    // Loaded back as --image loads it: the old firmware, byte for byte, with its CRC.
    rig.pane.lines.clear();
    ASSERT_TRUE(LoadImageFile(*rig.cont, Utf8(file)));
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + Area, rig.cont->ImageBuffer.begin()));
    // This CRC is computed from the loaded buffer, the other came from the device before the
    // update, so the two agree only if the file carried the contents unchanged.
    EXPECT_EQ(ImageCrc(*rig.cont), oldCrc);
    EXPECT_EQ(rig.pane.lines, Lines{}) << "no error line (the debug display is off)";
}

TEST_F(Backup, ABackupOfAnErasedAreaSaysItHoldsNoFirmware) {
    // What a boot program without ID code protection may leave: it erases
    // the user area as the programming/erasure state begins, before the
    // read-out. The file is written as read; the log, the outcome and the
    // record say that it is no way back.
    RigDevice& dev = rig.AddDevice("COM1");
    std::fill(dev.flash.bytes.begin(), dev.flash.bytes.end(), uint8_t(0xFF));
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    const fs::path file = dir / "backup.mot";
    rig.update.Options.backupPath = Utf8(file);
    const size_t from = rig.pane.lines.size();
    rig.Update();

    EXPECT_EQ(rig.result.label1, "OK");
    const Lines log = RunLog(from);
    const auto saved = std::find(log.begin(), log.end(), "保存先: " + Utf8(file));
    ASSERT_NE(saved, log.end()) << ::testing::PrintToString(log);
    ASSERT_LT(saved + 3, log.end());
    EXPECT_EQ(*(saved + 2), BlankAreaLine);
    EXPECT_EQ(*(saved + 3), "バックアップ   : OK");
    EXPECT_TRUE(rig.update.Outcome.backupBlank);
    EXPECT_EQ(rig.update.Outcome.backupFile, Utf8(file));
    const std::string content = ReadAll(file);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), long(Area / 32 + 2)) << "every record, as read";
    EXPECT_NE(content.find("\r\nS325FFFC0000FFFFFFFF"), std::string::npos);
    // The record's row: the backup's column stays its path, the blank one says so.
    const std::string row = UpdateRecordRow(RecordOfUpdate(*rig.win, rig.update, "built-in"));
    // (between them: the read-back, the log file and the CRC compared)
    EXPECT_NE(row.find("," + Utf8(file) + ",,,"), std::string::npos) << row;
    EXPECT_TRUE(row.ends_with(",blank\r\n")) << row;

    // An area that holds anything is no blank one.
    UpdateRig other;
    RigDevice& kept = other.AddDevice("COM1");
    std::fill(kept.flash.bytes.begin(), kept.flash.bytes.end(), uint8_t(0xFF));
    kept.flash.bytes[0x3BFFF] = 0x00;
    other.CreateController();
    ASSERT_TRUE(other.Startup().found);
    other.update.Options.backupPath = Utf8(dir / "other.mot");
    other.Update();
    EXPECT_EQ(other.result.label1, "OK");
    EXPECT_FALSE(other.update.Outcome.backupBlank);
    EXPECT_EQ(std::count(other.pane.lines.begin(), other.pane.lines.end(), std::string(BlankAreaLine)), 0);
}

TEST_F(Backup, TheHeaderNamesTheReaderWriterAndItsRomVersion) {
    rig.AddDevice("COM1");
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    EXPECT_EQ(BackupHeaderText(*rig.cont, rig.cont->ImageStart), "ZK4 M515V7 ROM ZK4V1.00A FFFC0000-FFFFBFFF");
    // Only this flag differs between the two calls, so it alone turns the model and ROM version
    // into "unknown"; the range stays.
    rig.cont->RewriteMode = true;
    EXPECT_EQ(BackupHeaderText(*rig.cont, rig.cont->ImageStart), "ZK4 ROM unknown (re-write mode) FFFC0000-FFFFBFFF");
}

// Runs an update against each way a backup can fail and checks the same outcome: the log, the fail
// code, an unchanged flash and no erase command. The cases differ in where the failure shows,
// before a read is sent or after, which `readsSent` records.
TEST_F(Backup, AFailedBackupEndsTheUpdateBeforeAnythingIsErased) {
    // What stands at the backup's path: nothing, not even its folder, a file from the start, or a
    // file that comes while the flash is being read.
    enum class File { Free, FolderMissing, There, AppearsDuringTheRead };
    struct Case {
        const char* what;
        std::function<void(SimBootConfig&)> fault;
        File file;
        Lines detail; // the forced lines before the step line ({} : the system's reason, checked by its start)
        bool readsSent;
    };
    const std::string exists = "同じ名前のファイルがあります（バックアップはファイルを置き換えません）";
    // The refused address 0xFFFE0010 lies inside the read that starts at 0xFFFE0000, and the log
    // names the start of the read. With no read answered it is the first one, at 0xFFFC0000.
    const Case cases[] = {
        {"a read refused part way",
         [](SimBootConfig& b) { b.refuseReadAddress = 0xFFFE0010u; },
         File::Free,
         {"NG: 読み出し失敗 アドレス FFFE0000"},
         true},
        {"no read answered",
         [](SimBootConfig& b) { b.silentCommand = 0x52; },
         File::Free,
         {"NG: 読み出し失敗 アドレス FFFC0000"},
         true},
        {"the folder does not exist", [](SimBootConfig&) {}, File::FolderMissing, {}, false},
        {"a file is there under the name", [](SimBootConfig&) {}, File::There,
         {"NG: ファイルを作成できません: {file} (" + exists + ")"}, false},
        // Another run given the same name finished its backup first.
        {"a file appears under the name during the read", [](SimBootConfig&) {}, File::AppearsDuringTheRead,
         {"NG: ファイルを書き込めません: {file} (" + exists + ")"}, true},
    };
    int n = 0;
    for (const auto& k : cases) {
        // A fresh rig per case, so that no log line, fail code or flash content carries over from
        // the case before.
        UpdateRig r;
        SimBootConfig boot;
        k.fault(boot);
        RigDevice& dev = r.AddDevice("COM1", {}, boot);
        r.CreateController();
        ASSERT_TRUE(r.Startup().found);
        const std::vector<uint8_t> old = dev.flash.bytes;
        const fs::path folder = dir / std::to_string(n++);
        // In the FolderMissing case the folder is left out on purpose, so the file cannot be
        // created.
        if (k.file != File::FolderMissing) fs::create_directories(folder);
        const fs::path file = folder / "backup.mot";
        if (k.file == File::There) std::ofstream(file, std::ios::binary) << "an older backup";
        // The exists check makes the other run's file appear once only, at the first address
        // shown; later addresses find it there. An empty address text is passed over.
        WatchedProgress watched(r.progress, {}, [&](const std::string& address) {
            // The first read's address: the file was started, the read is under way.
            if (k.file == File::AppearsDuringTheRead && !address.empty() && !fs::exists(file))
                std::ofstream(file, std::ios::binary) << "the other run's backup";
        });
        r.cont->Progress = &watched;
        r.update.Options.backupPath = Utf8(file);
        const size_t from = r.pane.lines.size();
        r.Update();

        Lines detail = k.detail;
        // The path is known only here, so the table holds "{file}", six characters, in its place.
        for (std::string& line : detail)
            if (const size_t at = line.find("{file}"); at != std::string::npos) line.replace(at, 6, Utf8(file));
        if (detail.empty()) {
            // The reason is the system's text; the line names the file.
            ASSERT_GT(r.pane.lines.size(), from + 5) << k.what;
            // Four lines come first, the blank one and three steps, and before them the demo
            // notice if there is one. For a demo image that makes index from + 5, which the
            // assertion above has covered.
            const std::string line = r.pane.lines[from + 4 + kDemoNotice.size()];
            EXPECT_EQ(line.rfind("NG: ファイルを作成できません: " + Utf8(file) + " (", 0), 0u) << line;
            // Puts the line as logged into the expected log, so that the comparison below does not
            // depend on the system's wording.
            detail = {line};
        }
        const Lines expected =
            Concat({kDemoNotice,
                    {"", "ボーレート変更 : OK", "書込設定       : OK", "ID照合         : OK"},
                    detail,
                    {"バックアップ   : NG", "ボーレート復元 : OK", "アップデートに失敗しました。", ""},
                    kAdviceNothingChanged});
        EXPECT_EQ(Lines(r.pane.lines.begin() + long(from), r.pane.lines.end()), expected) << k.what;
        EXPECT_EQ(r.update.FailCode, FailCodeBackup) << k.what;
        EXPECT_EQ(r.update.Outcome.failedStep, "バックアップ") << k.what;
        // Empty even where a file stands under the name, because that file is not a backup this
        // run made.
        EXPECT_EQ(r.update.Outcome.backupFile, "") << k.what;
        EXPECT_EQ(r.result.label1, "NG") << k.what;
        EXPECT_TRUE(dev.flash.bytes == old) << k.what << ": the flash is unchanged";
        // A wider list than the erase commands alone: the update must not have got as far as the
        // blank check either.
        EXPECT_FALSE(Heard(dev, {0x4D, 0x48, 0x59, 0x43, 0x50})) << k.what << ": no blank check, erase or write";
        EXPECT_EQ(Heard(dev, {0x52}), k.readsSent) << k.what;
        EXPECT_EQ(dev.rw->RomVersion(), "ZK4V1.00A") << k.what << ": the old firmware runs again";
        EXPECT_EQ(dev.rw->Baud(), 19200u) << k.what;
        if (k.file == File::There) {
            EXPECT_EQ(ReadAll(file), "an older backup") << k.what << ": the old file is kept";
        }
        if (k.file == File::AppearsDuringTheRead) {
            EXPECT_EQ(ReadAll(file), "the other run's backup") << k.what;
        }
        // No temporary file is left behind.
        if (fs::exists(folder)) {
            // directory_iterator throws for a missing folder, hence the check before it.
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename(), "backup.mot") << k.what;
        }
    }
}

// Shows what the read-back adds to the CRC check. A simulated read returns one byte with bit 0x10
// flipped while the CRC step still ends in OK, so only a run that reads the flash back can report
// it.
TEST_F(Backup, ReadBackCatchesAWrongByteAndPassesAGoodFlash) {
    // A byte in the first unit the image writes.
    uint32_t unit = 0;
    // Steps over units that are 0xFF throughout. The loop has no bound of its own: it relies on
    // the built-in image holding at least one other byte.
    while (std::all_of(EmbeddedFirmwareData() + unit, EmbeddedFirmwareData() + unit + 256,
                       [](uint8_t b) { return b == 0xFF; }))
        unit += 256;
    // An offset inside the unit, so the log has to name the byte itself and not the start of a
    // unit. With `unit` 0 this is 0xFFFC0081.
    const uint32_t wrong = 0xFFFC0000u + unit + 0x81;
    const uint8_t imageByte = EmbeddedFirmwareData()[unit + 0x81];
    struct Case {
        const char* what;
        bool readBack;
        bool corrupt;
        Lines tail; // from the CRC check on
    };
    // The first case has the wrong byte too, but with the option off no read is sent and the run
    // ends in OK. That shows that the third case fails because of the read-back.
    const Case cases[] = {
        {"without the option nothing is read",
         false,
         true,
         {"ベリファイ     : OK", "ボーレート復元 : OK", "", "ROM Verision : DEMO-1.00",
          "アップデートが正常に終了しました。", ""}},
        {"a good flash",
         true,
         false,
         {"ベリファイ     : OK", "リードバック   : OK", "ボーレート復元 : OK", "", "ROM Verision : DEMO-1.00",
          "アップデートが正常に終了しました。", ""}},
        {"a wrong byte",
         true,
         true,
         {"ベリファイ     : OK",
          "NG: リードバック不一致 アドレス " + Hex(wrong, 8) + " (イメージ " + Hex(imageByte, 2) + ", 読み出し " +
              Hex(imageByte ^ 0x10, 2) + ")",
          "リードバック   : NG", "ボーレート復元 : OK", "アップデートに失敗しました。", "",
          "ソフトを終了し、R/Wの電源を入れ直してください。", "再度ソフトを起動し、もう一度書き込みを行ってください。"}},
    };
    for (const auto& k : cases) {
        UpdateRig r;
        SimBootConfig boot;
        if (k.corrupt) boot.corruptReadAddress = wrong;
        RigDevice& dev = r.AddDevice("COM1", {}, boot);
        r.CreateController();
        ASSERT_TRUE(r.Startup().found);
        r.update.Options.verifyReadback = k.readBack;
        r.Update();
        // If the CRC line is missing, `find` gives the end and the tail is empty, which matches
        // none of the cases.
        const auto verify = std::find(r.pane.lines.begin(), r.pane.lines.end(), "ベリファイ     : OK");
        EXPECT_EQ(Lines(verify, r.pane.lines.end()), k.tail) << k.what;
        EXPECT_EQ(Heard(dev, {0x52}), k.readBack) << k.what;
        // The run fails only when the byte is wrong and is also read.
        const bool ok = !(k.readBack && k.corrupt);
        EXPECT_EQ(r.result.label1, ok ? "OK" : "NG") << k.what;
        EXPECT_EQ(r.update.FailCode, ok ? 0 : FailCodeReadback) << k.what;
    }
}

// A run with `readPath` set connects like an update, writes the file and leaves the device as it
// was: same flash, same rate, same firmware, and no erase or write command.
TEST_F(Backup, AReadOnlyRunChangesNothingAndRestoresTheBitRate) {
    SimReaderWriterConfig cfg;
    // 9600 differs from the 19200 a device gets by default, so a run that restored the default and
    // not the device's own rate would be caught.
    cfg.opMode.flags = uint8_t(UpdateRig::RwFlagsForRate(9600));
    RigDevice& dev = rig.AddDevice("COM1", cfg);
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    const std::vector<uint8_t> old = dev.flash.bytes;
    const fs::path file = dir / "read.mot";
    rig.update.Options.readPath = Utf8(file);
    const size_t from = rig.pane.lines.size();
    rig.Update();

    // The CRC is asked of the device after the run. That is still the CRC of what was read, since
    // the flash is checked below to be unchanged.
    const Lines expected = {"",
                            "ボーレート変更 : OK",
                            "書込設定       : OK",
                            "ID照合         : OK",
                            "保存先: " + Utf8(file),
                            "CRC: " + Hex(dev.boot->FlashCrc(), 4),
                            "読み出し       : OK",
                            "ボーレート復元 : OK",
                            "読み出しが正常に終了しました。",
                            ""};
    EXPECT_EQ(RunLog(from), expected) << "no demo-image line: nothing is written";
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_EQ(rig.result.label2, "読み出しが正常に終了しました");
    EXPECT_TRUE(dev.flash.bytes == old);
    EXPECT_FALSE(Heard(dev, {0x4D, 0x48, 0x59, 0x43, 0x50}));
    EXPECT_EQ(dev.rw->Baud(), 9600u) << "the reader/writer is back at its own rate";
    EXPECT_EQ(dev.rw->RomVersion(), "ZK4V1.00A");
    // The rig counts notices from its creation, so this covers the start-up as well. Showing it is
    // what power-cycles the device here.
    EXPECT_EQ(rig.notice.shown.size(), 1u);
    EXPECT_FALSE(rig.cont->CommX1.Connected());
    EXPECT_TRUE(rig.commands.calls.empty());

    // The buffer held the built-in image until now; after the reset the comparison rests on what
    // the file brings.
    rig.cont->ResetImageBuffer();
    ASSERT_TRUE(LoadImageFile(*rig.cont, Utf8(file)));
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + Area, rig.cont->ImageBuffer.begin()));
}

TEST_F(Backup, AReadOnlyRunInRewriteModeSaysNoRomVersionIsKnown) {
    RigDevice& dev = rig.StartInRewriteMode(true).device;
    const fs::path file = dir / "read.mot";
    rig.update.Options.readPath = Utf8(file);
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    // StartInRewriteMode leaves the flash without a firmware, so the run reads nothing but 0xFF
    // and must still succeed and write a file.
    EXPECT_TRUE(std::all_of(dev.flash.bytes.begin(), dev.flash.bytes.end(), [](uint8_t b) { return b == 0xFF; }));
    const std::string content = ReadAll(file);
    const std::string header = "ZK4 ROM unknown (re-write mode) FFFC0000-FFFFBFFF";
    // The count covers two address bytes, the text and a checksum. The text has 49 characters, so
    // 49 + 3 = 52 = 0x34 and the record begins "S0340000".
    std::string s0 = "S0" + Hex(uint32_t(header.size() + 3), 2) + "0000";
    for (char ch : header) s0 += Hex(uint8_t(ch), 2);
    // Compares the start of the file only; the record's checksum comes after it and is not looked
    // at.
    EXPECT_EQ(content.rfind(s0, 0), 0u) << content.substr(0, 120);
    EXPECT_TRUE(rig.commands.calls.empty()) << "a read changes nothing, so the update stays possible";
}

namespace {
// The data of a backup file's S3 records by address, read with the format's
// rules alone (not the tool's loader, which takes only its range).
std::map<uint32_t, uint8_t> MotData(const std::string& content) {
    std::map<uint32_t, uint8_t> data;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        // Passes over the header and the end record, which carry no flash data.
        if (line.rfind("S3", 0) != 0) continue;
        // Byte i after the record type: 0 is the count, 1 to 4 the address, 5 the first data byte.
        // Two characters each, so byte(5) is at position 12 of the line.
        const auto byte = [&](size_t i) { return uint8_t(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16)); };
        const size_t count = byte(0);
        const uint32_t address = uint32_t(byte(1)) << 24 | uint32_t(byte(2)) << 16 | uint32_t(byte(3)) << 8 | byte(4);
        // The count includes the address and the checksum, so a count of 37 gives k from 0 to 31,
        // 32 data bytes, and leaves the checksum out. Writing it as k + 5 < count avoids an
        // unsigned wrap for a very short record.
        for (size_t k = 0; k + 5 < count; ++k) data[address + uint32_t(k)] = byte(5 + k);
    }
    return data;
}
} // namespace

TEST_F(Backup, TheFileHoldsEveryByteTheUpdateClears) {
    // An update erases the device's whole CRC range (0xFFFC0000-0xFFFFBFFF
    // on these 256 KB parts) whatever the ROM size: the RX630 and RX63T their
    // blocks 4 to 29, the RX231 its 2 KB blocks down to 0xFFFC0000 also when
    // the ROM size's range begins higher. A smaller ROM size must not leave
    // erased firmware out of the file.
    struct Case {
        const char* what;
        int cpu;
        int romSize;
        uint32_t fileFrom; // the first address the file holds
    };
    const Case cases[] = {
        {"RX630, 64K", CpuRX630, 7, 0xFFFC0000u}, {"RX63T, 32K", CpuRX63T, 5, 0xFFFC0000u},
        {"RX630, 256K", CpuRX630, 11, 0xFFFC0000u}, {"RX231, 64K", CpuRX231, 7, 0xFFFC0000u},
        {"RX231, 32K", CpuRX231, 5, 0xFFFC0000u},   {"RX231, 256K", CpuRX231, 11, 0xFFFC0000u},
    };
    int n = 0;
    for (const auto& k : cases) {
        UpdateRig r;
        SimBootConfig boot;
        boot.cpu = k.cpu == CpuRX630 ? SimBootCpu::RX630 : k.cpu == CpuRX63T ? SimBootCpu::RX63T : SimBootCpu::RX231;
        RigDevice& dev = r.AddDevice("COM1", {}, boot);
        // Old firmware in every byte of the user area.
        for (size_t i = 0; i < dev.flash.bytes.size(); ++i) dev.flash.bytes[i] = uint8_t(i * 5 + 1 + (i >> 12));
        dev.flash.bytes[0x100] = 'Z';
        r.CreateController([&](TMainState& s) {
            s.Settings.fCPUType = k.cpu;
            s.Settings.fROMSize = k.romSize;
        });
        ASSERT_TRUE(r.Startup().found) << k.what;
        // A new image that fits the range: the built-in one's part in it.
        const size_t below = r.cont->ImageStart - ImageBufferStart(*r.cont);
        std::fill_n(r.cont->ImageBuffer.begin(), below, uint8_t(0xFF));
        const std::vector<uint8_t> old = dev.flash.bytes;
        const fs::path file = dir / (std::to_string(n++) + ".mot");
        r.update.Options.backupPath = Utf8(file);
        r.Update();
        ASSERT_TRUE(std::find(r.pane.lines.begin(), r.pane.lines.end(), "イレース       : OK") != r.pane.lines.end())
            << k.what;

        const std::map<uint32_t, uint8_t> saved = MotData(ReadAll(file));
        ASSERT_FALSE(saved.empty()) << k.what;
        EXPECT_EQ(saved.begin()->first, k.fileFrom) << k.what;
        EXPECT_EQ(saved.rbegin()->first, 0xFFFFBFFFu) << k.what;
        EXPECT_EQ(saved.size(), size_t(0xFFFFC000u - k.fileFrom)) << k.what;
        // Every byte the update changed was saved first, with its old value.
        size_t changed = 0;
        for (size_t i = 0; i < old.size(); ++i) {
            if (dev.flash.bytes[i] == old[i]) continue;
            ++changed;
            const uint32_t address = SimUserAreaBase + uint32_t(i);
            const auto it = saved.find(address);
            ASSERT_TRUE(it != saved.end()) << k.what << ": " << Hex(address, 8) << " was cleared and is in no file";
            ASSERT_EQ(it->second, old[i]) << k.what << ": " << Hex(address, 8);
        }
        EXPECT_GT(changed, size_t(0)) << k.what;
        // What the erase cleared below the range stays erased: it is in the file only.
        EXPECT_TRUE(std::all_of(dev.flash.bytes.begin(), dev.flash.bytes.begin() + (r.cont->ImageStart - SimUserAreaBase),
                                [](uint8_t b) { return b == 0xFF; }))
            << k.what;
        const std::string header = ReadAll(file).substr(0, 200);
        EXPECT_NE(header.find([&] {
                      std::string hex;
                      for (char ch : Hex(k.fileFrom, 8) + "-FFFFBFFF") hex += Hex(uint8_t(ch), 2);
                      return hex;
                  }()),
                  std::string::npos)
            << k.what << ": the header names the range the file holds";
    }
}

TEST_F(Backup, AReadOnlyRunTakesAnyRomSize) {
    // The built-in image does not fit 32K; a read writes no image, so that is
    // no concern of it. It reads the ROM size's range.
    RigDevice& dev = rig.AddDevice("COM1");
    // Code 5 is the 32K size, so the range starts at 0xFFFF8000.
    rig.CreateController([](TMainState& s) { s.Settings.fROMSize = 5; });
    ASSERT_TRUE(rig.Startup().found);
    // Confirms that the built-in image really lies outside the range; otherwise the success below
    // would show nothing.
    ASSERT_FALSE(ImageOutsideRangeLine(*rig.cont).empty());
    const fs::path file = dir / "read.mot";
    rig.update.Options.readPath = Utf8(file);
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    const std::map<uint32_t, uint8_t> saved = MotData(ReadAll(file));
    // 32 KiB from 0xFFFF8000 less the kept top 16 KiB leaves 0x4000 bytes, ending at 0xFFFFBFFF.
    ASSERT_EQ(saved.size(), 0x4000u);
    EXPECT_EQ(saved.begin()->first, 0xFFFF8000u);
    for (const auto& [address, value] : saved) ASSERT_EQ(value, dev.flash.At(address));
}

TEST_F(Backup, CtrlCDuringTheReadOutStopsWithNothingErasedAndNoFile) {
    // The read-out changes nothing on the device: a request there stops the
    // run before the erase, and no half-read file is left.
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    TStopRequests requests;
    TStopRule rule(requests);
    // The same rule goes to the controller and, through `rig.stop`, to the people passed to the
    // update, so a request is seen in both places.
    rig.cont->Stop = &rule;
    rig.stop = &rule;
    ASSERT_TRUE(rig.Startup().found);
    const std::vector<uint8_t> old = dev.flash.bytes;
    rig.update.Options.backupPath = Utf8(dir / "backup.mot");
    // Halfway through the reads (the address box follows them).
    WatchedProgress watched(rig.progress, {}, [&](const std::string& address) {
        // 0xFFFE0000 is 0x20000 into the 0x3C000 bytes, just past the middle. The count check
        // keeps it to one request even if the address is shown again.
        if (address == "FFFE0000" && requests.Count() == 0) requests.Request(TStopCause::Interrupt);
    });
    rig.cont->Progress = &watched;
    rig.Update();

    // Checked first, because the rest would say nothing about stopping if no request had been
    // made.
    ASSERT_EQ(requests.Count(), 1u) << "the read-out reached its middle";
    EXPECT_EQ(rig.result.label1, "NG");
    const Lines& log = rig.pane.lines;
    EXPECT_NE(std::find(log.begin(), log.end(), StopLine(TStopCause::Interrupt, "バックアップ")), log.end())
        << ::testing::PrintToString(log);
    // The stop still goes through the step that restores the bit rate; the run does not simply
    // break off.
    EXPECT_NE(std::find(log.begin(), log.end(), "ボーレート復元 : OK"), log.end()) << "put back";
    EXPECT_FALSE(Heard(dev, {0x4D, 0x48, 0x59})) << "nothing erased";
    EXPECT_EQ(dev.flash.bytes, old);
    EXPECT_TRUE(fs::is_empty(dir)) << "neither the file nor a temporary one";
    // A stop is told from a failure by the suffix on the step's name; a failed backup gives the
    // name alone.
    EXPECT_EQ(rig.update.Outcome.failedStep, "バックアップ（中断）");
    EXPECT_EQ(rig.update.Outcome.backupFile, "");
}
