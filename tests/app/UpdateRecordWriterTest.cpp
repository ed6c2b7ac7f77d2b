// The desktop program's update record: a row per update with the program's
// name and the image it wrote, and the version box naming the file.
#include "AboutBox.h"
#include "CsvReader.h"
#include "UpdateRecord.h"
#include "UpdateRecordWriter.h"
#include "UpdateRig.h"
#include "WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A file that cannot be opened or parsed gives no rows, so the caller's row count fails instead of
// the helper.
CsvRows ReadRecord(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return ReadCsv(f.readAll().toStdString()).value_or(CsvRows{});
}
} // namespace

TEST(AppUpdateRecord, EveryUpdateAddsARowNamingTheImageItWrote) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    UpdateRig rig;
    RigDevice& dev = rig.AddDevice("COM1");
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    RecordingMessages boxes;
    UpdateRecordWriter writer(*rig.win, &boxes, path);
    EXPECT_EQ(writer.Path(), path);
    TUpdatePeople people = rig.UpdatePeople();
    people.record = &writer;

    TB_WriteClick(*rig.win, rig.update, people);
    // Set between the two updates: the first row keeps the name used when no file was set, the
    // second takes the last part of this path, without its folder.
    writer.SetImageFile(QStringLiteral("/media/usb/ZK4_v2.MOT"));
    // `dev` refers to the rig's own device, so the refusal takes effect after the first update has
    // succeeded. The second then fails while erasing, which column 12 of its row names.
    dev.boot->config.refuseEraseAddress = 0xFFFD0000u;
    TB_WriteClick(*rig.win, rig.update, people);
    // No connection: nothing runs, and nothing is recorded.
    rig.cont->ConnectionFound = false;
    TB_WriteClick(*rig.win, rig.update, people);

    const CsvRows rows = ReadRecord(path);
    // Three rows are one header and two updates: the header is not repeated, and the call without
    // a connection added nothing. It is an ASSERT because the lines below index the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], UpdateRecordColumns());
    EXPECT_EQ(rows[1][1], "zk4update");
    EXPECT_EQ(rows[1][8], "built-in demo");
    EXPECT_EQ(rows[1][10], "OK");
    EXPECT_EQ(rows[2][8], "ZK4_v2.MOT");
    EXPECT_EQ(rows[2][10], "NG");
    EXPECT_EQ(rows[2][12], "イレース");
    EXPECT_EQ(rows[2][6], "DEMO-1.00") << "the version the first update left";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(AppUpdateRecord, ARowThatCannotBeWrittenIsReported) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    // An ordinary file stands where the record's path needs a folder, so creating record.csv below
    // it fails whatever rights the user running the test has.
    QFile(blocker).open(QIODevice::WriteOnly);
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    rig.Startup();
    RecordingMessages boxes;
    UpdateRecordWriter writer(*rig.win, &boxes, blocker + QStringLiteral("/record.csv"));
    TUpdatePeople people = rig.UpdatePeople();
    people.record = &writer;
    TB_WriteClick(*rig.win, rig.update, people);
    EXPECT_EQ(rig.result.label1, "OK") << "the update's own result stands";
    // Must hold before errors[0] is read.
    ASSERT_EQ(boxes.errors.size(), 1u);
    // rfind from position 0 tests only how the message begins; the text after the line break is
    // left open.
    EXPECT_EQ(boxes.errors[0].rfind("アップデート記録を書き込めませんでした。\n", 0), 0u) << boxes.errors[0];
}

TEST(AppUpdateRecord, TheVersionBoxNamesTheRecordFile) {
    // Qt needs its application object before the first widget is built.
    TestApp();
    TAboutBox box(nullptr);
    box.SetRecordPath(QStringLiteral("/home/line/.local/share/zk4update/zk4update-record.csv"));
    // The expected path goes through toNativeSeparators as well, so the comparison holds where the
    // separator is a backslash.
    EXPECT_EQ(box.RecordPath->text(),
              QStringLiteral("アップデート記録: ") +
                  QDir::toNativeSeparators(QStringLiteral("/home/line/.local/share/zk4update/zk4update-record.csv")));
}
