// The main window's menus and commands while something runs: greyed out
// when they would do nothing, and a menu's status-bar hint gone once the
// menu has closed.
#include "RXProgAppForm.h"
#include "Startup.h"
#include "WidgetTestSupport.h"
#ifndef _WIN32
#include "PseudoTerminal.h"
#endif

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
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
