// The ファイル menu's items around an update: the update with a backup first
// (its save dialog) and the read-back setting, on the offscreen platform.
#include "Backup.h"
#include "BackupFileDialog.h"
#include "FirmwareUpdate.h"
#include "RXProgAppForm.h"
#include "Recorders.h"
#include "Startup.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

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
    EXPECT_EQ(captions, (QStringList{QStringLiteral("R/Wに再接続..."), QStringLiteral("バックアップを保存して書き込む"),
                                     QStringLiteral("書き込み後にリードバックで照合"),
                                     QStringLiteral("同じファームウェアは書き込まない"),
                                     QStringLiteral("ログファイルを保存..."), QStringLiteral("終了(&X)")}));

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

namespace {
// A folder for the dialog's files, removed at the end.
struct Folder {
    QTemporaryDir dir;
    QString Path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
};

// Types `name` into the save dialog's name field and presses its save button.
void TypeAndSave(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr) << "Qt's own file dialog";
    edit->setText(name);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Save)->click();
}
} // namespace

TEST(BackupMenu, TheSaveDialogAsksAboutTheFinalName) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    TFlashWrRXCont& c = *w->Cont();
    c.ModelName = "M515V7";
    c.RomVersion = "ZK4V1.00A";
    Folder folder;
    {
        QFile old(folder.Path("old.mot"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    const auto refuse = [&](const std::string& text) { boxes.errors.push_back(text); };
    QString last = folder.dir.path();

    // "old" becomes old.mot before the dialog asks: the question is about
    // the file that would be replaced. No keeps the dialog open.
    QString proposed, asked;
    int questions = 0;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            asked = box->text();
            WhenModal<QMessageBox>([&](QMessageBox* again) {
                ++questions;
                again->button(QMessageBox::Yes)->click();
            });
            box->button(QMessageBox::No)->click();
            TypeAndSave(d, QStringLiteral("old")); // asked once more, and this time Yes
        });
        TypeAndSave(d, QStringLiteral("old"));
    });
    auto choice = TBackupFileDialog::Ask(w.get(), c, last, refuse);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->path, folder.Path("old.mot"));
    EXPECT_TRUE(choice->mayReplace) << "the person agreed to replace that very file";
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(asked.contains(QStringLiteral("old.mot"))) << asked.toStdString();
    // The proposal: model, ROM version, date and time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^M515V7_ZK4V1\\.00A_\\d{8}_\\d{6}\\.mot$")).match(proposed).hasMatch())
        << proposed.toStdString();

    // A new name: no question, nothing to replace; the folder is remembered.
    QString startedIn;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        TypeAndSave(d, QStringLiteral("new"));
    });
    choice = TBackupFileDialog::Ask(w.get(), c, last, refuse);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->path, folder.Path("new.mot"));
    EXPECT_FALSE(choice->mayReplace);
    EXPECT_EQ(startedIn, QDir(folder.dir.path()).absolutePath());
    EXPECT_EQ(last, QDir(folder.dir.path()).absolutePath());

    // A name with another suffix is not turned into a different file after the question.
    WhenModal<QFileDialog>([&](QFileDialog* d) { TypeAndSave(d, QStringLiteral("image.bin")); });
    EXPECT_FALSE(TBackupFileDialog::Ask(w.get(), c, last, refuse).has_value());
    EXPECT_EQ(boxes.errors, std::vector<std::string>{BackupNotMotText});
    EXPECT_FALSE(QFileInfo::exists(folder.Path("image.bin.mot")));

    // Without a folder chosen yet in this session: the documents folder (the
    // home folder where an account has none).
    QString none;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        startedIn = d->directory().absolutePath();
        d->reject();
    });
    EXPECT_FALSE(TBackupFileDialog::Ask(w.get(), c, none, refuse).has_value());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(startedIn, QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
}

TEST(BackupMenu, TheProposedNameCarriesNothingThatNamesAnotherFolder) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    TFlashWrRXCont& c = *w->Cont();
    c.ModelName = "M515V7  ";
    c.RomVersion = "../x\\y:*";
    EXPECT_EQ(ProposedBackupName(c, 2025, 3, 4, 5, 6, 7), "M515V7_.._x_y___20250304_050607.mot");
    c.RewriteMode = true;
    EXPECT_EQ(ProposedBackupName(c, 2025, 12, 31, 23, 59, 58), "ZK4_ROM-unknown_20251231_235958.mot");
}

// Two settings of the session: a reader/writer that already holds the image
// is not written, and each update's log goes to a file in a folder.
TEST(BackupMenu, TheSameFirmwareSettingAndTheLogFolder) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    ASSERT_TRUE(w->MnSkipSame->isCheckable());
    w->MnSkipSame->trigger();
    EXPECT_TRUE(w->UpdateState().Options.skipSame);
    w->MnSkipSame->trigger();
    EXPECT_FALSE(w->UpdateState().Options.skipSame);

    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    bool asked = false;
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        asked = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("ログファイルの保存先"));
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        // Typed into the name box, as a technician would: selectFile()
        // leaves the box alone once it has the focus, and accept() then
        // took the proposed name and stopped on its "not found" box.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            ADD_FAILURE() << "the folder dialog has no name box";
            d->reject();
            return;
        }
        name->setText(logs.path());
        QMetaObject::invokeMethod(d, "accept");
    });
    w->MnLogDir->trigger();
    ASSERT_TRUE(asked);
    const std::string folder = QDir::toNativeSeparators(logs.path()).toStdString();
    EXPECT_EQ(w->UpdateState().Options.logDir, folder);
    EXPECT_NE(w->UpdateState().Options.logFiles, nullptr);
    EXPECT_TRUE(w->MnLogDir->isChecked());
    EXPECT_TRUE(w->MnLogDir->text().startsWith(QStringLiteral("ログファイルを保存: "))) << w->MnLogDir->text().toStdString();
    EXPECT_TRUE(w->MnLogDir->statusTip().contains(QString::fromStdString(folder)));

    // Off again: no folder, no question.
    w->MnLogDir->trigger();
    EXPECT_TRUE(w->UpdateState().Options.logDir.empty());
    EXPECT_FALSE(w->MnLogDir->isChecked());
    EXPECT_EQ(w->MnLogDir->text(), QStringLiteral("ログファイルを保存..."));

    // On, but the folder dialog cancelled: it stays off.
    WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    w->MnLogDir->trigger();
    EXPECT_TRUE(w->UpdateState().Options.logDir.empty());
    EXPECT_FALSE(w->MnLogDir->isChecked());
}
