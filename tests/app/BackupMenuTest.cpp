// The ファイル menu's items around an update: the update with a backup first
// and the read-back setting, on the offscreen platform.
#include "FirmwareUpdate.h"
#include "RXProgAppForm.h"
#include "Recorders.h"
#include "Startup.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {
std::unique_ptr<TRXProgAppForm> MakeWindow(RecordingMessages& boxes) {
    TestApp();
    TAppOptions o;
    o.startupConnection = false;
    o.messages = &boxes;
    o.configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
    return std::make_unique<TRXProgAppForm>(o);
}
} // namespace

TEST(BackupMenu, TheFileMenuOffersTheBackupAndTheReadBack) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    QStringList captions;
    for (QAction* a : w->File1->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("バックアップを保存して書き込む"),
                                     QStringLiteral("書き込み後にリードバックで照合"), QStringLiteral("終了(&X)")}));

    // The read-back is a setting the next updates take.
    ASSERT_TRUE(w->MnReadback->isCheckable());
    w->MnReadback->trigger();
    EXPECT_TRUE(w->UpdateState().Options.verifyReadback);
    w->MnReadback->trigger();
    EXPECT_FALSE(w->UpdateState().Options.verifyReadback);

    // It goes with the update commands: after a failed update it is off too.
    w->SetUpdateCommandsEnabled(false);
    EXPECT_FALSE(w->MnBackupWrite->isEnabled());
    w->SetUpdateCommandsEnabled(true);
    EXPECT_TRUE(w->MnBackupWrite->isEnabled());
}

TEST(BackupMenu, WithoutAReaderWriterNoFileIsAskedFor) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    w->Cont()->ConnectErrorText = NotFoundText;
    w->MnBackupWrite->trigger(); // a file dialog here would wait for ever
    EXPECT_EQ(boxes.errors, std::vector<std::string>{NotFoundText});
    EXPECT_TRUE(w->UpdateState().Options.backupPath.empty());
}
