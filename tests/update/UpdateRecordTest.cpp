// The update record's row: its fields as a CSV reader reads them back, the
// outcome an update hands out (result, FailCode, the failing step, the ROM
// versions before and after), and the pieces a row is made of.
#include "CsvReader.h"
#include "EmbeddedFirmware.h"
#include "UpdateRecord.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {
// An empty result stands for text that does not parse and for text holding no row or more than
// one. A line break that slips out of a field therefore shows up as a mismatch in the comparison
// of fields instead of being passed over.
std::vector<std::string> ReadRow(const std::string& row) {
    const auto rows = ReadCsv(row);
    if (!rows || rows->size() != 1) return {};
    return rows->front();
}

// Looks a field up by its caption, so a test using it keeps its meaning when columns are added or
// moved. The loop stops at the shorter of the two lists, which lets it take the empty result of
// ReadRow without reading past its end.
std::string Column(const std::vector<std::string>& fields, const std::string& caption) {
    const auto& cols = UpdateRecordColumns();
    for (size_t i = 0; i < cols.size() && i < fields.size(); ++i)
        if (cols[i] == caption) return fields[i];
    // A text unlike a real field, with the caption in it: a wrong caption or a short row fails the
    // comparison and names the column, even where the expected field is empty.
    return "<no column " + caption + ">";
}
} // namespace

TEST(UpdateRecord, FieldsSurviveACsvReader) {
    struct Row {
        const char* name;
        std::string text;
        // Differs from the text in the line break row alone: "\r\n" is two characters and each
        // becomes a blank, so "a\r\nb" reads back as "a  b" with two blanks.
        std::string readBack;
    } rows[] = {
        {"plain", "ZK4V1.00A", "ZK4V1.00A"},
        {"comma", "fw,v2.mot", "fw,v2.mot"},
        {"quotes", "say \"hi\"", "say \"hi\""},
        {"blank at the ends", " a ", " a "},
        {"line breaks become blanks", "a\r\nb", "a  b"},
        {"Japanese", "イレース", "イレース"},
        {"empty", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The second field guards the end of the first. If a comma or a quote in the text were not
        // quoted properly, "x" would be swallowed or move to another place.
        const std::string line = CsvField(r.text) + "," + CsvField("x") + "\r\n";
        const auto read = ReadCsv(line);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->size(), 1u) << "a row is one line";
        EXPECT_EQ(read->front(), (std::vector<std::string>{r.readBack, "x"}));
    }
}

TEST(UpdateRecord, RowHasEveryColumnInOrder) {
    TUpdateRecord r;
    r.finishedAt = "2025-03-04T05:06:07+09:00";
    r.program = "zk4update-cli";
    r.version = "1.0.0";
    r.port = "COM3";
    r.bitRate = 38400;
    // The padding is on purpose: the row drops the blanks at the end, and the expected field is
    // "M515V7".
    r.model = "M515V7   ";
    r.romBefore = "ZK4V1.00A";
    r.romAfter = "DEMO-1.00";
    r.image = "new, fixed.mot";
    // Chosen for its leading zero: the CRC is written as four hex digits, "0A1B" and not "A1B".
    r.imageCrc = 0x0A1B;
    r.ok = false;
    r.failCode = 2;
    r.failedStep = "イレース";
    // Written in seconds with one decimal: 61249 ms is 61.249 s and gives "61.2".
    r.durationMs = 61249;
    r.backupFile = "/home/tech/backups/M515V7_ZK4V1.00A_20250304_050000.mot";
    r.readBack = "";
    r.logFile = "/home/tech/logs/20250304-050000_COM3_NG.log";
    // The CRC and its range are two members but share one column, with the range in brackets after
    // the CRC.
    r.crcCompared = "399F";
    r.crcRange = "FFFC0000-FFFFBFFF";
    // One entry per column in the file's order, so a new column needs its entry here as well. The
    // last one is "no" because there is a backup file and backupBlank has not been set.
    const std::vector<std::string> fields = {"2025-03-04T05:06:07+09:00",
                                             "zk4update-cli",
                                             "1.0.0",
                                             "COM3",
                                             "38400",
                                             "M515V7",
                                             "ZK4V1.00A",
                                             "DEMO-1.00",
                                             "new, fixed.mot",
                                             "0A1B",
                                             "NG",
                                             "2",
                                             "イレース",
                                             "61.2",
                                             "/home/tech/backups/M515V7_ZK4V1.00A_20250304_050000.mot",
                                             "",
                                             "/home/tech/logs/20250304-050000_COM3_NG.log",
                                             "399F (FFFC0000-FFFFBFFF)",
                                             "no"};
    EXPECT_EQ(ReadRow(UpdateRecordRow(r)), fields);
    EXPECT_EQ(ReadRow(UpdateRecordHeaderRow()), UpdateRecordColumns());
    // The columns that say what was kept came last, after the first files'
    // fourteen: the backup and the read-back, then the log file, then the
    // CRC the run compared with the device's and the range it covers, then
    // whether the backup held an erased area (a column of its own, so that
    // the backup's column stays a path).
    EXPECT_EQ(UpdateRecordColumns().size(), 19u);
    // With 19 columns, the last five are those at indexes 14 to 18, which is where the first
    // fourteen end.
    EXPECT_EQ(std::vector<std::string>(UpdateRecordColumns().end() - 5, UpdateRecordColumns().end()),
              (std::vector<std::string>{"Backup file", "Read-back", "Log file", "Compared CRC", "Backup blank"}));
    // "blank" with a backup of an erased area; empty without a backup.
    r.backupBlank = true;
    EXPECT_EQ(ReadRow(UpdateRecordRow(r)).back(), "blank");
    r.backupFile.clear();
    EXPECT_EQ(ReadRow(UpdateRecordRow(r)).back(), "");
    // The list made before the two changes to the record still serves here: the backup's path
    // (index 14) and its blank mark (index 18) both lie beyond the fourteen columns that are
    // compared.
    EXPECT_EQ(ReadRow(UpdateRecordRow(r, UpdateRecordFirstColumns)),
              std::vector<std::string>(fields.begin(), fields.begin() + 14));
}

// The start of a file settles which columns a new row gets, and its end settles whether a torn row
// must be closed first. What comes back is just the text to add, so a header already in the file
// is never rewritten.
TEST(UpdateRecord, AFileKeepsTheLayoutOfItsHeader) {
    TUpdateRecord r;
    r.port = "COM3";
    r.backupFile = "b.mot";
    r.readBack = "OK";
    r.logFile = "x_OK.log";
    // The UTF-8 byte-order mark. It goes in front of the header when a file is begun, and a header
    // is recognised with or without it.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string oldHeader = UpdateRecordHeaderRow(14);
    const std::string backupHeader = UpdateRecordHeaderRow(16);
    const std::string logHeader = UpdateRecordHeaderRow(17);
    struct Case {
        const char* what;
        // The first and the last piece of the file, given separately. In the torn case the tail
        // ends inside a quoted field, so the text to add begins with a quote and a line break and
        // the row follows on a line of its own.
        std::string head, tail;
        std::string written;
    } cases[] = {
        {"an empty file", "", "", bom + UpdateRecordHeaderRow() + UpdateRecordRow(r)},
        {"a file of today's header", bom + UpdateRecordHeaderRow(), "x\r\n", UpdateRecordRow(r)},
        // Rows of the header's fourteen columns: the file stays a rectangle.
        {"a file begun with the first header", bom + oldHeader + "a,b\r\n", "a,b\r\n", UpdateRecordRow(r, 14)},
        {"the first header, a row torn by a crash", bom + oldHeader, "2025,\"zk4", "\"\r\n" + UpdateRecordRow(r, 14)},
        // Rows up to the read-back under the header that ends there.
        {"a file begun with the backup's header", bom + backupHeader + "a,b\r\n", "a,b\r\n", UpdateRecordRow(r, 16)},
        {"the backup's header without the mark", backupHeader, "a\r\n", UpdateRecordRow(r, 16)},
        // Rows up to the log file under the header that ends there.
        {"a file begun with the log file's header", bom + logHeader + "a\r\n", "a\r\n", UpdateRecordRow(r, 17)},
        {"a header of its own", bom + "When,Where\r\n", "x\r\n", UpdateRecordRow(r)},
    };
    // An empty head means a new file, which gets mark, header and row in one text. A header that
    // matches no known layout gets a row with all of today's columns.
    for (const auto& k : cases) EXPECT_EQ(UpdateRecordAppendText(k.head, k.tail, r), k.written) << k.what;
    EXPECT_EQ(ReadRow(UpdateRecordRow(r, 14)).size(), 14u);
}

// Spreadsheet programs take a cell beginning with =, +, - or @ as a formula. The row puts an
// apostrophe before such a text, so it is shown as text, and this applies to what the device
// reports as well as to the file's name.
TEST(UpdateRecord, TextsFromOutsideCannotStartAFormula) {
    TUpdateRecord r;
    r.image = "=HYPERLINK(\"http://x\").mot";
    r.model = "+SUM(A1)";
    r.romBefore = "@cmd";
    // Even a text that could pass for a negative number gets the apostrophe, because the first
    // character alone decides.
    r.romAfter = "-1.00";
    const auto f = ReadRow(UpdateRecordRow(r));
    EXPECT_EQ(Column(f, "Image"), "'=HYPERLINK(\"http://x\").mot");
    EXPECT_EQ(Column(f, "Model"), "'+SUM(A1)");
    EXPECT_EQ(Column(f, "ROM version before"), "'@cmd");
    EXPECT_EQ(Column(f, "ROM version after"), "'-1.00");
}

// The time goes in as seconds since 1970 in UTC with the offset in seconds, and comes out as local
// time followed by that offset. For example, 23:59:59Z on 29 February plus 9 hours is 08:59:59 on
// 1 March.
TEST(UpdateRecord, IsoTimestampWithTheOffset) {
    struct Row {
        // Needs 64 bits: 4102444799 in the rows below does not fit a signed 32-bit number.
        int64_t unix;
        int32_t offset;
        const char* text;
    } rows[] = {
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {1709251199, 9 * 3600, "2024-03-01T08:59:59+09:00"}, // 2024-02-29T23:59:59Z, a leap day
        {1709251199, -5 * 3600 - 1800, "2024-02-29T18:29:59-05:30"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
        {4102444799, 3600, "2100-01-01T00:59:59+01:00"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
    };
    // The rows include a time before 1970: -1 must fall on the day before, at 23:59:59, so the
    // split into days and seconds has to round down and not towards zero. The offset -05:30 checks
    // that the minutes follow the sign of the hours.
    for (const auto& r : rows) EXPECT_EQ(IsoTimestamp(r.unix, r.offset), r.text) << r.unix << " " << r.offset;
}

// What must be added depends on whether the tail ends inside a quoted field. A doubled quote is a
// quote within the field: c,"d"" is still open and needs a quote and a line break, while c,"d" is
// closed and needs the line break alone. A tail that is empty or ends in a line break needs
// nothing.
TEST(UpdateRecord, TornRowIsClosedOffBeforeTheNextOne) {
    struct Row {
        const char* tail;
        const char* repair;
    } rows[] = {
        {"", ""},
        {"a,b\r\n", ""},
        {"a,b\r\nc,d", "\r\n"},
        {"a,b\r\nc,\"d,", "\"\r\n"},
        {"a,b\r\nc,\"d\"\"", "\"\r\n"},
        {"c,\"d\"", "\r\n"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(RecordTailRepair(r.tail), r.repair) << r.tail;
        // Whatever the crash left, the next row reads back whole.
        const std::string file = std::string(r.tail) + RecordTailRepair(r.tail) + "new,row\r\n";
        const auto read = ReadCsv(file);
        ASSERT_TRUE(read.has_value()) << r.tail;
        EXPECT_EQ(read->back(), (std::vector<std::string>{"new", "row"})) << r.tail;
    }
}

// The flag for the demo image counts only when the path is empty. With a path, the name after the
// last separator is taken, and both kinds of slash separate on every platform.
TEST(UpdateRecord, ImageColumnNamesTheFileOrTheBuiltInImage) {
    EXPECT_EQ(RecordImageName("", true), "built-in demo");
    EXPECT_EQ(RecordImageName("", false), "built-in");
    EXPECT_EQ(RecordImageName("/home/line/fw/ZK4_v2.MOT", true), "ZK4_v2.MOT");
    EXPECT_EQ(RecordImageName("C:\\fw\\ZK4_v2.HEX", false), "ZK4_v2.HEX");
}

// Whole updates in virtual time: what the outcome says after each way a run
// can end, and the row built from it.
TEST(UpdateRecord, OutcomeOfEachWayAnUpdateEnds) {
    struct Row {
        const char* name;
        std::function<void(UpdateRig&, RigDevice&)> fault;
        bool ok;
        int failCode;
        const char* step;
        const char* romAfter;
    };
    // FailCode tells four steps apart: 1 for the ID check, 2 for the erase, 3 for the write and 4
    // for the verify. The other failures here leave it at 0, so the failing step's name is what
    // identifies them.
    const std::vector<Row> rows = {
        {"OK", {}, true, 0, "", "DEMO-1.00"},
        {"model check after the rate change",
         [](UpdateRig&, RigDevice& d) {
             d.rw->SetFault(SimRwCommand::ModelName, {SimRwFaultKind::Silent, 2});
         },
         false, 0, "ボーレート変更", ""},
        {"boot connection", [](UpdateRig&, RigDevice& d) { d.boot->config.matchFails = true; }, false, 0, "書込設定",
         ""},
        {"ID check", [](UpdateRig&, RigDevice& d) { d.boot->config.idCode = "NOT-THE-DEMO-ID!"; }, false, 1, "ID照合",
         ""},
        {"erase", [](UpdateRig&, RigDevice& d) { d.boot->config.refuseEraseAddress = 0xFFFD0000u; }, false, 2,
         "イレース", ""},
        {"write", [](UpdateRig&, RigDevice& d) { d.boot->config.refuseProgramAddress = 0xFFFE0000u; }, false, 3,
         "ライト", ""},
        {"verify", [](UpdateRig&, RigDevice& d) { d.boot->config.wrongCrc = true; }, false, 4, "ベリファイ", ""},
        {"EEPROM restore",
         [](UpdateRig& r, RigDevice& d) {
             // Set so that the run includes the EEPROM step. This step fails after the new version
             // was read, which is why an NG row still has a ROM version after.
             r.state.Loose.fInit = 1;
             d.rw->SetFault(SimRwCommand::EepromInit, {SimRwFaultKind::Refuse, -1});
         },
         false, 0, "FLASH DATA", "DEMO-1.00"},
        {"no ROM version after the write",
         [](UpdateRig& r, RigDevice& d) {
             // The fault is set when the notice is shown and not before the run, so it affects the
             // version queries from that point on. The capture refers to the rig's device itself
             // and stays valid after this function returns.
             r.notice.onShow = [&d] {
                 d.rw->PowerCycle();
                 d.rw->SetFault(SimRwCommand::RomVersion, {SimRwFaultKind::Silent, -1});
             };
         },
         false, 0, "Get ROM Version", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        r.CreateController();
        // Start-up comes before the fault, so the device is found as usual, its old version is
        // known, and the fault strikes the update alone.
        ASSERT_TRUE(r.Startup().found);
        if (row.fault) row.fault(r, dev);
        r.Update();
        const TUpdateOutcome& o = r.update.Outcome;
        EXPECT_TRUE(o.ran);
        EXPECT_EQ(o.ok, row.ok);
        EXPECT_EQ(r.result.label1, row.ok ? "OK" : "NG") << "the outcome says what the result dialog says";
        EXPECT_EQ(r.update.FailCode, row.failCode);
        EXPECT_EQ(o.failedStep, row.step);
        EXPECT_EQ(o.port, "COM1");
        EXPECT_EQ(o.bitRate, 19200);
        EXPECT_EQ(o.romBefore, "ZK4V1.00A");
        EXPECT_EQ(o.romAfter, row.romAfter);
        EXPECT_GT(o.durationMs, 10000u) << "the settle waits alone take longer";

        TUpdateRecord rec = RecordOfUpdate(*r.win, r.update, RecordImageName("", EmbeddedFirmwareIsDemo()));
        const std::string line = UpdateRecordRow(rec);
        const auto f = ReadRow(line);
        ASSERT_EQ(f.size(), UpdateRecordColumns().size());
        EXPECT_EQ(Column(f, "Port"), "COM1");
        EXPECT_EQ(Column(f, "Bit rate"), "19200");
        EXPECT_EQ(Column(f, "Model"), "M515V7");
        EXPECT_EQ(Column(f, "ROM version before"), "ZK4V1.00A");
        EXPECT_EQ(Column(f, "ROM version after"), row.romAfter);
        EXPECT_EQ(Column(f, "Result"), row.ok ? "OK" : "NG");
        EXPECT_EQ(Column(f, "FailCode"), std::to_string(row.failCode));
        EXPECT_EQ(Column(f, "Failed step"), row.step);
        EXPECT_EQ(Column(f, "Image"), EmbeddedFirmwareIsDemo() ? "built-in demo" : "built-in");
        // Never a deployment value, in any form.
        for (const std::string secret : {"123456789", "ZK4-DEMO-IDCODEA", "ZK4-DEMO-IDCODEB", "ZK4-DEMO"})
            EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
}

TEST(UpdateRecord, OutcomeInReWriteModeAndAfterAnException) {
    {
        SCOPED_TRACE("re-write mode with the interface board");
        UpdateRig r;
        r.StartInRewriteMode(true);
        r.Update();
        const TUpdateOutcome& o = r.update.Outcome;
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.romBefore, "") << "the version read at start-up is the interface board's";
        EXPECT_EQ(o.romAfter, "DEMO-1.00");
        EXPECT_EQ(RecordOfUpdate(*r.win, r.update, "x").model, "") << "no model is read in re-write mode";
    }
    {
        SCOPED_TRACE("re-write mode: the version known from the rescan alone");
        UpdateRig r;
        RigDevice& dev = r.StartInRewriteMode(true).device;
        // After the power cycle the reader/writer answers the rescan's
        // version query, then no more (re-write mode still ends OK).
        r.notice.onShow = [&dev] {
            dev.rw->PowerCycle();
            SimRwFault silent;
            // One query is still answered before the silence begins. With 0 the rescan would not
            // learn the version either, and the check of romAfter below would have nothing to
            // find.
            silent.after = 1;
            dev.rw->SetFault(SimRwCommand::RomVersion, silent);
        };
        r.Update();
        const TUpdateOutcome& o = r.update.Outcome;
        EXPECT_TRUE(o.ok);
        // The text has to stay letter for letter what the update writes to the pane, since a count
        // of 0 also results from a text that can never match.
        EXPECT_EQ(std::count(r.pane.lines.begin(), r.pane.lines.end(), "ROM Verision : DEMO-1.00"), 0)
            << "the version was not read after the rescan";
        EXPECT_EQ(o.romAfter, "DEMO-1.00") << "but the rescan read it";
    }
    {
        SCOPED_TRACE("exception");
        UpdateRig r;
        r.AddDevice("COM1");
        r.CreateController();
        r.Startup();
        // Throws at the title of the write step and passes other titles on, so the run gets well
        // under way before the exception.
        struct ThrowingProgress : RecordingProgress {
            void SetTitle(const std::string& t) override {
                if (t == "ライト") throw std::runtime_error("display gone");
                RecordingProgress::SetTitle(t);
            }
        } throwing;
        r.cont->Progress = &throwing;
        // The exception must not come out of this call: the update ends as NG and keeps the step
        // it had reached.
        r.Update();
        EXPECT_FALSE(r.update.Outcome.ok);
        EXPECT_EQ(r.update.Outcome.failedStep, "ライト");
    }
}

TEST(UpdateRecord, TheRowSaysWhatWasKept) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("zk4-record-kept-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run under the same name may have left, so that each case starts
    // without a file at its path.
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* what;
        bool backup, readBack;
        std::function<void(RigDevice&)> fault;
        bool ok;
        // Empty when no read-back took place, otherwise its result. A backup that fails ends the
        // run before the read-back, so that case expects an empty column although a read-back was
        // asked for.
        const char* readBackColumn;
        bool fileKept;
    } cases[] = {
        {"neither", false, false, {}, true, "", false},
        {"a backup and a read-back", true, true, {}, true, "OK", true},
        {"a read-back that differs", false, true, [](RigDevice& d) { d.boot->config.corruptReadAddress = 0xFFFC0100u; },
         false, "NG", false},
        {"a backup that could not be read: no file, no read-back", true, true,
         [](RigDevice& d) { d.boot->config.refuseReadAddress = 0xFFFD0000u; }, false, "", false},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        r.CreateController();
        ASSERT_TRUE(r.Startup().found);
        if (k.fault) k.fault(dev);
        // Each case gets a path of its own, so a file kept by one cannot be met by the next.
        const std::string file = (dir / (std::to_string(n++) + ".mot")).string();
        if (k.backup) r.update.Options.backupPath = file;
        r.update.Options.verifyReadback = k.readBack;
        r.Update();
        EXPECT_EQ(r.update.Outcome.ok, k.ok);
        const auto f = ReadRow(UpdateRecordRow(RecordOfUpdate(*r.win, r.update, "x")));
        EXPECT_EQ(Column(f, "Backup file"), k.fileKept ? file : "");
        EXPECT_EQ(Column(f, "Read-back"), k.readBackColumn);
    }
    fs::remove_all(dir);
}

// Runs that happen alternate with runs that do not, because the outcome lives on in the same
// state. Each refused attempt has to clear the outcome of the update before it.
TEST(UpdateRecord, NoRunLeavesNoOutcome) {
    UpdateRig r;
    r.AddDevice("COM1");
    r.CreateController();
    r.Startup();
    r.Update();
    ASSERT_TRUE(r.update.Outcome.ran);
    // The image gone: the guard line only, which is no update.
    r.cont->ImageLoaded = false;
    r.Update();
    EXPECT_FALSE(r.update.Outcome.ran);
    // No connection: the update button shows the error and runs nothing.
    r.cont->ImageLoaded = true;
    // A full run again, so that the outcome says it ran. Without it the last check would pass on
    // the value left by the attempt without an image.
    r.Update();
    r.cont->ConnectionFound = false;
    // Goes through the button and not through the rig's Update, because it is the button that
    // checks for a connection.
    TB_WriteClick(*r.win, r.update, r.UpdatePeople());
    EXPECT_FALSE(r.update.Outcome.ran);
}

TEST(UpdateRecord, RecordIsToldOnceAsSoonAsTheResultIsKnown) {
    struct Sink : IUpdateRecordSink {
        RecordingResult* result = nullptr;
        std::vector<std::string> seen; // the result dialog's events by then
        bool ok = false;
        void UpdateEnded(const TUpdateState& u) override {
            // A copy of the events at the moment of the call, as the dialog goes on adding to its
            // own list. A later second call would replace it with the events up to then.
            seen = result->events;
            ok = u.Outcome.ok;
        }
    };
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "NG" : "OK");
        UpdateRig r;
        RigDevice& dev = r.AddDevice("COM1");
        r.CreateController();
        r.Startup();
        if (refuse) dev.boot->config.refuseEraseAddress = 0xFFFD0000u;
        Sink sink;
        sink.result = &r.result;
        TUpdatePeople people = r.UpdatePeople();
        people.record = &sink;
        TB_WriteClick(*r.win, r.update, people);
        // This also proves that the sink was called at all: in the NG run its flag would be false
        // even without a call, but the list would be empty.
        EXPECT_EQ(sink.seen, std::vector<std::string>{"open"}) << "before the person acknowledges the result";
        EXPECT_EQ(sink.ok, !refuse);
    }
}
