// The main window's menus and commands while something runs: greyed out
// when they would do nothing, and a menu's status-bar hint gone once the
// menu has closed.
#include "AboutBox.h"
#include "RXProgAppForm.h"
#include "Startup.h"
#include "WidgetTestSupport.h"
#ifndef _WIN32
#include "PseudoTerminal.h"
#endif

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {
// Message boxes that note what the window's commands look like at the
// moment a box opens (inside the exchange that shows it).
class WatchingMessages : public IMessageBoxes {
  public:
    void ShowMessage(const std::string& text) override {
        shown.push_back(text);
        if (onShow) onShow();
    }
    void ShowError(const std::string& text) override { ShowMessage(text); }
    std::vector<std::string> shown;
    std::function<void()> onShow;
};

// Opens COM5, which names no device: every attempt fails.
class ChoosingCom5 : public IOpenPortDialog {
  public:
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override {
        TOpenPortDialogResult r;
        r.open = true;
        r.entries = setup.entries;
        for (size_t i = 0; i < r.entries.size(); ++i)
            if (r.entries[i].rfind("COM5(", 0) == 0) r.selected = int(i);
        return r;
    }
};

using States = std::map<std::string, bool>;

States CommandStates(TRXProgAppForm& w) {
    return {{"TB_Write", w.TB_Write->isEnabled()},
            {"MnFarm", w.MnFarm->menuAction()->isEnabled()},
            {"N2", w.N2->isEnabled()},
            {"MnBackupWrite", w.MnBackupWrite->isEnabled()},
            {"MnProgram", w.MnProgram->isEnabled()},
            {"MnCmd", w.MnCmd->menuAction()->isEnabled()},
            {"MnConfig", w.MnConfig->menuAction()->isEnabled()},
            {"File1", w.File1->menuAction()->isEnabled()},
            {"Help1", w.Help1->menuAction()->isEnabled()},
            {"MnClear", w.MnClear->isEnabled()}};
}

States All(bool on) {
    States s;
    for (const char* name :
         {"TB_Write", "MnFarm", "N2", "MnBackupWrite", "MnProgram", "MnCmd", "MnConfig", "File1", "Help1", "MnClear"})
        s[name] = on;
    return s;
}

States With(States s, std::initializer_list<std::pair<const char*, bool>> changes) {
    for (const auto& [name, on] : changes) s[name] = on;
    return s;
}

// The ports' locks of these tests alone, apart from every other run's on the
// machine.
std::string LockFolder() {
    static QTemporaryDir locks;
    return locks.path().toStdString();
}

std::unique_ptr<TRXProgAppForm> Make(WatchingMessages& boxes, IOpenPortDialog* dialog, bool startup,
                                     const std::string& com5 = "/dev/zk4-no-such-port") {
    TestApp();
    TAppOptions o;
    o.startupConnection = startup;
    o.maintenance = true;
    o.messages = &boxes;
    o.openPortDialog = dialog;
    o.configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
    o.portLockFolder = LockFolder();
    o.portMap = {{"COM1", "/dev/zk4-no-such-port"}, {"COM5", com5}};
    return std::make_unique<TRXProgAppForm>(o);
}

QString StatusText(TRXProgAppForm& w) { return w.statusBar()->currentMessage(); }

// Opens a menu of the menu bar, as a click on its title does.
void OpenFromTheMenuBar(TRXProgAppForm& w, QMenu* menu) {
    w.menuBar()->setActiveAction(menu->menuAction());
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
}

// Makes `item` the open menu's current item, as the pointer or the arrow
// keys do.
void Hover(QMenu* menu, QAction* item) {
    menu->setActiveAction(item);
    QTest::qWait(20);
}
} // namespace

// An exchange of the maintenance menu (here the port's Open, which fails)
// greys out the update commands and the other device commands while it runs;
// an update greys out every menu and command of the window; afterwards each
// is as it was, and a failed update's switched-off commands stay off.
TEST(MenuState, CommandsThatWouldDoNothingAreGreyedOut) {
    WatchingMessages boxes;
    auto w = Make(boxes, nullptr, false);
    EXPECT_EQ(CommandStates(*w), All(true));

    States duringExchange;
    boxes.onShow = [&] { duringExchange = CommandStates(*w); };
    w->findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u) << "the port cannot be opened";
    EXPECT_EQ(duringExchange, With(All(false), {{"File1", true}, {"Help1", true}, {"MnClear", true}}))
        << "the exchange's own menu, the update and the other device commands wait";
    EXPECT_EQ(CommandStates(*w), All(true));

    // As the update does: the window is disabled while it runs.
    w->SetMainWindowEnabled(false);
    EXPECT_EQ(CommandStates(*w), All(false));
    QTest::keyClick(w.get(), Qt::Key_F9);
    w->SetUpdateCommandsEnabled(false); // the update ended NG
    w->SetMainWindowEnabled(true);
    EXPECT_EQ(CommandStates(*w),
              With(All(true), {{"TB_Write", false}, {"MnFarm", false}, {"N2", false}, {"MnBackupWrite", false}}))
        << "after NG only the pop-up's 書込 still reaches the update";
}

// A hint shown while a menu is open goes when the menu closes; during the
// start-up scan the status bar then shows the scan's title again.
TEST(MenuState, AMenusHintGoesWhenTheMenuCloses) {
    WatchingMessages boxes;
    auto w = Make(boxes, nullptr, false);
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    OpenFromTheMenuBar(*w, w->File1);
    Hover(w->File1, w->MnBackupWrite);
    EXPECT_EQ(StatusText(*w), w->MnBackupWrite->statusTip());
    QTest::keyClick(w->File1, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&w] { return !w->File1->isVisible(); }));
    QTest::qWait(20);
    EXPECT_EQ(StatusText(*w), QString());
}

TEST(MenuState, AfterAMenuTheStatusBarShowsTheScansTitleAgain) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a silent port is a pseudo-terminal";
#else
    WatchingMessages boxes;
    ChoosingCom5 com5;
    PseudoTerminal silent; // opens, and nothing answers: the scan goes on
    ASSERT_GE(silent.master, 0);
    auto w = Make(boxes, &com5, true, silent.slave);
    bool checked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* scan = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("Guage1Dlg") && top->isVisible()) scan = top;
        auto* attempt = scan ? scan->findChild<QLabel*>(QStringLiteral("Label1")) : nullptr;
        if (!attempt || !attempt->text().startsWith(QStringLiteral("Check PORT:5"))) return;
        poll.stop();
        const QString title = QStringLiteral("------- Check ZK4 R/W ----------");
        EXPECT_EQ(StatusText(*w), title);
        EXPECT_EQ(CommandStates(*w), With(All(false), {{"File1", true}, {"Help1", true}, {"MnClear", true}}));
        OpenFromTheMenuBar(*w, w->Help1);
        Hover(w->Help1, w->HelpAboutItem);
        EXPECT_EQ(StatusText(*w), w->HelpAboutItem->statusTip());
        w->Help1->hide();
        QTest::qWait(20);
        EXPECT_EQ(StatusText(*w), title) << "the scan's title, not the hint";
        checked = true;
        w->close(); // ends the scan at its next attempt
    });
    poll.start(20);
    w->show();
    ASSERT_TRUE(WaitUntil([&w] { return !w->isVisible(); }, 9000)) << "checked during the scan: " << checked;
    EXPECT_TRUE(checked);
#endif
}

namespace {
// The port dialog as a person who presses Cancel or Open (with COM5 chosen),
// counting its runs.
class CountingPortDialog : public IOpenPortDialog {
  public:
    bool open = false;
    int runs = 0;
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override {
        ++runs;
        TOpenPortDialogResult r;
        r.open = open;
        r.entries = setup.entries;
        for (size_t i = 0; i < r.entries.size(); ++i)
            if (r.entries[i].rfind("COM5(", 0) == 0) r.selected = int(i);
        return r;
    }
};

// Every item of a menu and of its submenus.
void Items(QMenu* menu, std::vector<QAction*>& into) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu())
            Items(a->menu(), into);
        else
            into.push_back(a);
    }
}

// Answers every modal dialog that opens (a settings dialog, a folder
// dialog) with its Cancel, noting its name.
class ModalAnswerer {
  public:
    ModalAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            seen.push_back(modal->objectName());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer_.start(10);
    }
    std::vector<QString> seen;

  private:
    QTimer timer_;
};
} // namespace

// Every enabled item of every menu, the maintenance menus included, shows
// something when chosen: a line in the log, a message, a dialog, or its
// check mark. The items the boot program has no command for are gone.
TEST(MenuState, EveryEnabledItemShowsSomethingWhenChosen) {
    WatchingMessages boxes;
    CountingPortDialog dialog;
    auto w = Make(boxes, &dialog, false);
    w->show();
    for (const char* gone : {"MnReadSts", "MnVer1", "MnErase", "MnClrSts", "MnSetProgMode", "MnSetReStart", "MnCRC1"})
        EXPECT_EQ(w->findChild<QAction*>(QString::fromLatin1(gone)), nullptr) << gone;

    std::vector<QAction*> items;
    for (QMenu* menu : {w->File1, w->MnCmd, w->MnConfig, w->MnFarm, w->Help1, w->PopupMenu1}) Items(menu, items);
    ModalAnswerer modals;
    int tried = 0;
    for (QAction* item : items) {
        if (!item->isEnabled() || item == w->FileExitItem) continue;
        SCOPED_TRACE(item->objectName().toStdString());
        w->AddLog("-", true); // so that クリア has a line to take
        const QStringList lines = w->LogPane().Lines();
        const size_t shown = boxes.shown.size(), dialogs = modals.seen.size();
        const int runs = dialog.runs;
        const bool checked = item->isChecked();
        item->trigger();
        ASSERT_TRUE(WaitUntil([&w] { return !w->Busy(); }, 5000));
        QTest::qWait(30);
        const bool visible = w->LogPane().Lines() != lines || boxes.shown.size() > shown ||
                             modals.seen.size() > dialogs || dialog.runs > runs || item->isChecked() != checked ||
                             w->AboutBox->isVisible();
        EXPECT_TRUE(visible) << "nothing followed";
        w->AboutBox->hide();
        if (item->isChecked() != checked) item->trigger(); // back as it was
        ++tried;
    }
    EXPECT_GE(tried, 50);

    // 終了, last: the window goes.
    w->FileExitItem->trigger();
    EXPECT_TRUE(WaitUntil([&w] { return !w->isVisible(); }));
}

// With no reader/writer found, ファイル → R/Wに再接続... runs the port
// dialog again: its Cancel keeps the window, its Open runs the connection.
TEST(MenuState, AWindowWithoutAReaderWriterCanConnectAgain) {
    WatchingMessages boxes;
    CountingPortDialog dialog;
    dialog.open = true;
    auto w = Make(boxes, &dialog, true);
    QSignalSpy finished(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(w->TB_Write->isEnabled());
    ASSERT_TRUE(w->MnReconnect->isEnabled());
    const QStringList before = w->LogPane().Lines();
    EXPECT_EQ(before.last(), QStringLiteral("［ファイル］→［R/Wに再接続...］で、ポートを選び直して接続し直せます。"));

    dialog.open = false;
    w->MnReconnect->trigger();
    ASSERT_TRUE(WaitUntil([&w] { return !w->Busy(); }));
    EXPECT_EQ(dialog.runs, 2);
    QTest::qWait(50);
    EXPECT_TRUE(w->isVisible()) << "a later dialog's Cancel keeps the window";
    EXPECT_EQ(w->LogPane().Lines(), before);
    EXPECT_TRUE(w->MnReconnect->isEnabled());

    dialog.open = true;
    w->MnReconnect->trigger();
    ASSERT_TRUE(WaitUntil([&w] { return !w->Busy(); }));
    EXPECT_EQ(dialog.runs, 3);
    EXPECT_EQ(w->LogPane().Lines().size(), before.size() * 2) << "the connection ran again";
    EXPECT_TRUE(w->isVisible());
}

// A reader/writer that goes away (its port hangs up) is looked for again
// from ファイル, which was greyed while it was connected.
TEST(MenuState, AReaderWriterLostCanBeConnectedAgain) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a port that hangs up is a pseudo-terminal";
#else
    WatchingMessages boxes;
    auto line = std::make_unique<PseudoTerminal>();
    ASSERT_GE(line->master, 0);
    TestApp();
    TAppOptions o;
    o.startupConnection = false;
    o.maintenance = true;
    o.messages = &boxes;
    o.configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
    o.portLockFolder = LockFolder();
    o.portMap = {{"COM1", line->slave}};
    auto w = std::make_unique<TRXProgAppForm>(o);
    w->Cont()->ConnectionFound = true; // as after a start-up that found it
    w->SetUpdateCommandsEnabled(true);
    EXPECT_FALSE(w->MnReconnect->isEnabled());
    w->findChild<QAction*>(QStringLiteral("Open1"))->trigger();
    ASSERT_TRUE(w->Cont()->CommX1.Connected()) << testing::PrintToString(boxes.shown);
    line.reset(); // the adapter pulled out
    EXPECT_TRUE(WaitUntil([&w] { return w->MnReconnect->isEnabled(); }, 3000));
#endif
}
