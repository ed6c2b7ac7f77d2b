// Qt's own texts in the desktop program speak Japanese when Qt's Japanese
// catalogue is installed (Debian: qt6-translations-l10n), and the program's
// own texts stay as they are.
#include "ConfigDlg.h"
#include "QtTranslations.h"
#include "RXProgAppForm.h"
#include "Recorders.h"
#include "UpdownNumberEdit.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Qt's Japanese translation installed as the program installs it, for one
// test; the other tests see Qt as it was.
struct QtTexts : ::testing::Test {
    void SetUp() override {
        loaded = QtTranslations::Install(TestApp());
        if (loaded.isEmpty())
            GTEST_SKIP() << "Qt's Japanese translation (qtbase_ja.qm, Debian package qt6-translations-l10n) is "
                            "not installed";
    }
    void TearDown() override {
        for (QTranslator* t : TestApp().findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    QString loaded;
};

std::unique_ptr<TRXProgAppForm> MakeWindow(RecordingMessages& boxes) {
    TestApp();
    TAppOptions o;
    o.startupConnection = false;
    o.messages = &boxes;
    o.configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
    return std::make_unique<TRXProgAppForm>(o);
}

QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* a : actions)
        if (!a->isSeparator()) texts << a->text().section(u'\t', 0, 0); // without its short-cut
    return texts;
}
} // namespace

// The backup's save dialog is drawn by Qt: its labels and buttons are Qt's
// texts, its caption and file type the program's own.
TEST_F(QtTexts, TheBackupSaveDialogSpeaksJapanese) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    w->Cont()->ConnectionFound = true;
    bool seen = false;
    WhenModal<QFileDialog>([&seen](QFileDialog* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("バックアップの保存先"));
        auto* name = d->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().startsWith(QStringLiteral("ファイル名"))) << name->text().toStdString();
        auto* type = d->findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->text().startsWith(QStringLiteral("ファイルの種類"))) << type->text().toStdString();
        auto* box = d->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QStringList buttons;
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(QStringLiteral("保存(&S)"))) << buttons.join(u' ').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(u' ').toStdString();
        for (const QString& t : buttons)
            EXPECT_FALSE(t.contains(QStringLiteral("Save")) || t.contains(QStringLiteral("Cancel")));
        d->reject();
    });
    w->MnBackupWrite->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w->UpdateState().Options.backupPath.empty());
}

// The number fields' context menu is Qt's; the dialog's own buttons keep
// their texts.
TEST_F(QtTexts, TheSettingsDialogsEditMenuIsJapaneseAndItsOwnTextsStay) {
    RecordingMessages boxes;
    auto w = MakeWindow(boxes);
    TConfigDlg dlg(w.get());
    std::unique_ptr<QMenu> menu(dlg.EdFreq->findChild<QLineEdit*>()->createStandardContextMenu());
    const QStringList items = Texts(menu->actions());
    EXPECT_TRUE(items.contains(QStringLiteral("コピー(&C)"))) << items.join(u' ').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("すべてを選択"))) << items.join(u' ').toStdString();
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("環境設定"));
}
