/*
 * Drives the program's window without a person at it, when an environment variable asks for that.
 * A timer calls Tick every 200 ms, which looks for the dialog on the screen, photographs it if
 * pictures are wanted and queues a press of its button. phase_ carries the run from the port
 * dialog through the settings and save dialogs to the update; the window's startupFinished and
 * updateFinished signals move it on as well. Other environment values have the run cancel, close
 * or signal the program at a chosen moment. Finish prints the log and sets the exit code: 0 for
 * success, 1 for another result, 2 when no reader/writer was found; the time limit ends the
 * process with 3.
 */
#include "TestPilot.h"
#include "AboutBox.h"
#include "CGauge.h"
#include "Confirm1Dlg.h"
#include "Guage1Dlg.h"
#include "ConfigDlg.h"
#include "OpenCom1Dlg.h"
#include "PopformDlg.h"
#include "UpdownNumberEdit.h"
#include "RXProgAppForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
// Pictures that wait "one tick" for painting depend on this length: a much shorter tick would
// photograph half-drawn windows.
constexpr int TickMs = 200;
constexpr int DefaultTimeoutS = 300;

// The click is queued, not made here: it may open a dialog with an event loop of its own, and Tick
// has to return before its timer can fire again. With the button as context, a click whose button
// is destroyed first is dropped.
void Press(QAbstractButton* button) {
    if (button) QTimer::singleShot(0, button, &QAbstractButton::click);
}
} // namespace

// Any non-empty value counts, "0" included.
bool TestPilot::Wanted() {
    return !qEnvironmentVariableIsEmpty("ZK4_AUTOPILOT");
}

// The window owns the pilot, so window_ stays valid for the pilot's life. An unknown close mode
// sets no flag and gives the plain run; "rewrite-update" sets two, as it also closes during the
// update.
TestPilot::TestPilot(TRXProgAppForm& window) : QObject(&window), window_(window), timer_(new QTimer(this)) {
    shots_ = qEnvironmentVariable("ZK4_AUTOPILOT_SHOTS");
    const QString close = qEnvironmentVariable("ZK4_AUTOPILOT_CLOSE");
    closeDuringScan_ = close == QLatin1String("scan");
    rewriteMode_ = close == QLatin1String("rewrite-update");
    closeDuringUpdate_ = close == QLatin1String("update") || rewriteMode_;
    termDuringUpdate_ = close == QLatin1String("sigterm");
    cancelPortDialog_ = close == QLatin1String("port");
    cancelScan_ = close == QLatin1String("cancel");
    if (!shots_.isEmpty()) QDir().mkpath(shots_);
    connect(timer_, &QTimer::timeout, this, &TestPilot::Tick);
    timer_->start(TickMs);
    connect(&window_, &TRXProgAppForm::startupFinished, this, [this] { phase_ = Phase::Ready; });
    connect(&window_, &TRXProgAppForm::updateFinished, this, [this] {
        // Only an update the pilot itself started counts; an end reported in another phase, such
        // as SaveDialog, must not finish the run.
        if (phase_ != Phase::Updating) return;
        phase_ = Phase::Done;
        // closeAskedTicks_ is negative until a close or SIGTERM was asked for, then counts ticks
        // from 0. Finish is not called on this path, so the exit code is left to the program's own
        // closing.
        if (closeAskedTicks_ >= 0) {
            // The close asked for during the update ends the program now.
            timer_->stop();
            std::printf("zk4update pilot: result %s, closing\n", qUtf8Printable(result_));
            for (const QString& line : window_.LogPane().Lines())
                std::printf("log: %s\n", qUtf8Printable(line));
            std::fflush(stdout);
            return;
        }
        // result_ was read from the result dialog in Tick; if it is still empty here, the run
        // counts as failed.
        Finish(result_ == QLatin1String("OK") ? 0 : 1, QStringLiteral("result ") + result_);
    });
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("ZK4_AUTOPILOT_TIMEOUT", &ok);
    // A missing, non-numeric, zero or negative limit becomes 300 seconds.
    if (!ok || seconds <= 0) seconds = DefaultTimeoutS;
    // A run that hangs ends here, wherever the program stands.
    QTimer::singleShot(seconds * 1000, this, [this] {
        std::printf("zk4update pilot: timed out\n");
        for (const QString& line : window_.LogPane().Lines())
            std::printf("log: %s\n", qUtf8Printable(line));
        std::fflush(stdout);
        // _Exit skips destructors and does not promise to flush stdio, hence the fflush before it.
        // It also works when nested dialog loops are still open.
        std::_Exit(3);
    });
}

// Finds dialogs by object name, so renaming one in its class makes the pilot wait until the time
// limit. Hidden dialogs that still exist are passed over.
QWidget* TestPilot::Visible(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName)) return w;
    return nullptr;
}

void TestPilot::Tick() {
    // Message boxes (a port that cannot be opened, a settings file problem):
    // note them and go on as a person would.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        std::fprintf(stderr, "zk4update pilot: message: %s\n", qUtf8Printable(box->text().simplified()));
        // Only the first message over the scan window is photographed: ticks 1 and 2 return, tick
        // 3 takes the picture and presses the button. The message is printed on each of these
        // ticks.
        if (!scanMessageShot_ && Visible("Guage1Dlg")) {
            // A few ticks later both windows have been painted.
            if (++scanMessageTicks_ < 3) return;
            scanMessageShot_ = true;
            Shot(QStringLiteral("scan-message"));
        }
        // Without a default button the first one is taken; value(0) gives nullptr for a box
        // without buttons, which Press ignores.
        Press(box->defaultButton() ? box->defaultButton() : box->buttons().value(0));
        // A message box holds up the dialogs behind it, so no phase advances in this tick.
        return;
    }

    if (closeDuringScan_) {
        // The count goes from 0 to 1 on the first tick after the close and to 2 on the second,
        // which takes the picture. Returning here keeps the phases below from pressing anything
        // more.
        if (closeAskedTicks_ >= 0) {
            // One tick after the close: the notice has been painted.
            if (++closeAskedTicks_ == 2) Shot(QStringLiteral("closing"));
            return;
        }
        QWidget* scan = Visible("Guage1Dlg");
        auto* attempt = scan ? scan->findChild<QLabel*>(QStringLiteral("Label1")) : nullptr;
        // Waits for the label of a running attempt, so that the close falls into an exchange and
        // not before it. Until then the phases below go on and answer the port dialog.
        if (attempt && attempt->text().startsWith(QStringLiteral("Check PORT:"))) {
            std::printf("zk4update pilot: closing the window during the scan\n");
            std::fflush(stdout);
            closeAskedTicks_ = 0;
            window_.close();
            return;
        }
    }

    if (cancelScan_) {
        CancelScanTick();
        return;
    }

    switch (phase_) {
    case Phase::Startup:
        // The dialog is pressed again on each later tick while it is visible, so it is also
        // answered when it comes back after a message; portShot_ keeps the picture to the first
        // time.
        if (auto* dlg = qobject_cast<TOpenCom1Dlg*>(Visible("OpenCom1Dlg"))) {
            // One tick later the dialog has painted.
            if (++seenPortDialog_ < 2) return;
            if (!portShot_) {
                portShot_ = true;
                Shot(QStringLiteral("open-port"));
            }
            if (cancelPortDialog_) {
                std::printf("zk4update pilot: cancelling the port dialog\n");
                std::fflush(stdout);
                // Cancel at the first show ends the program, so there is nothing left to watch and
                // Finish is not called.
                timer_->stop();
                Press(dlg->CancelBtn);
                return;
            }
            if (rewriteMode_) dlg->SetRewriteMode(true);
            Press(dlg->OKBtn);
        }
        break;
    case Phase::Ready:
        if (!window_.Cont() || !window_.Cont()->ConnectionFound) {
            Finish(2, QStringLiteral("no usable reader/writer was found"));
            return;
        }
        // With pictures wanted, Ready is passed several times: settings, then the save dialog,
        // then the update. Each detour sets its done flag before it returns here; without the flag
        // it would be opened again endlessly.
        if (!shots_.isEmpty() && !settingsDone_) {
            if (QAction* config = window_.findChild<QAction*>(QStringLiteral("MnSetConfig"));
                config && window_.MnConfig->menuAction()->isVisible()) {
                // The phase changes before the trigger is queued, so the next tick already looks
                // for the dialog this opens.
                phase_ = Phase::Settings;
                QTimer::singleShot(0, config, &QAction::trigger);
                return;
            }
        }
        // On Windows the save dialog is the system's own, which the pilot
        // can neither find nor answer: it is left out there.
        if (!shots_.isEmpty() && !saveDialogDone_ && QGuiApplication::platformName() != QLatin1String("windows")) {
            // The backup's save dialog, answered with キャンセル: no update follows.
            phase_ = Phase::SaveDialog;
            QTimer::singleShot(0, window_.MnBackupWrite, &QAction::trigger);
            return;
        }
        Shot(QStringLiteral("main-window"));
        // Set before the update starts, because the updateFinished handler ignores an end in any
        // other phase.
        phase_ = Phase::Updating;
        QTimer::singleShot(0, window_.N2, &QAction::trigger);
        break;
    case Phase::Settings:
        if (auto* dlg = qobject_cast<TConfigDlg*>(Visible("ConfigDlg"))) {
            if (settingsTicks_++ == 0) {
                Shot(QStringLiteral("settings"));
                dlg->PageControl1->setCurrentIndex(1);
                // repaint draws at once, while update would only queue it and the picture would
                // show the page before.
                dlg->repaint();
                Shot(QStringLiteral("settings-program"));
                // A ratio its setting cannot take, typed, then Tab to the next field.
                dlg->PageControl1->setCurrentIndex(0);
                if (auto* edit = dlg->EdTeibai1->findChild<QLineEdit*>()) edit->setText(QStringLiteral("300"));
                // Moving the focus away ends the entry of 300; the next tick photographs what the
                // dialog makes of it.
                dlg->EdTeibai2->setFocus();
                return;
            }
            Shot(QStringLiteral("settings-warning"));
            settingsDone_ = true;
            phase_ = Phase::Ready;
            Press(dlg->CancelBtn);
        }
        break;
    case Phase::SaveDialog:
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            // One tick later it has painted.
            if (saveDialogTicks_++ == 0) return;
            Shot(QStringLiteral("save-dialog"));
            saveDialogDone_ = true;
            phase_ = Phase::Ready;
            QTimer::singleShot(0, dlg, &QDialog::reject);
            return;
        }
        break;
    case Phase::Updating: {
        // Stays null until the progress window is up; the notice below is answered even then.
        auto* result = qobject_cast<TConfirm1Dlg*>(Visible("Confirm1Dlg"));
        if (auto* notice = qobject_cast<TPopformDlg*>(Visible("PopformDlg"))) {
            // One tick later the notice has been placed and painted (under
            // Wine the window system takes that long).
            if (!noticeShot_ && ++noticeTicks_ < 2) return;
            // Only the first notice waits a tick and is photographed; a later one gets its OK at
            // once.
            if (!noticeShot_) {
                noticeShot_ = true;
                // What the progress window and the step title say meanwhile,
                // and whether any menu of the window still looks usable.
                bool menus = window_.TB_Write->isEnabled();
                for (QAction* a : window_.menuBar()->actions())
                    menus = menus || (a->isVisible() && a->isEnabled());
                // Printed as text too, so the state behind the notice can be checked without
                // pictures.
                if (result)
                    std::printf("zk4update pilot: notice up; progress: %s / %s; title: %s; menus: %s\n",
                                qUtf8Printable(result->Label2->text()), qUtf8Printable(result->Label1->text()),
                                qUtf8Printable(window_.STTitle->text()), menus ? "on" : "off");
                std::fflush(stdout);
                Shot(QStringLiteral("power-cycle"));
            }
            Press(notice->OKBtn);
            return;
        }
        if (!result) return;
        if (!restoreShot_ && window_.CGauge1->Busy() && result->Label1->text() == QStringLiteral("ボーレート復元中...")) {
            restoreShot_ = true;
            Shot(QStringLiteral("restoring"));
        }
        // The step is known only by its label, compared character by character: if the dialog's
        // text changes, the "update" picture, the close and the SIGTERM no longer happen.
        const bool writing = result->Label1->text() == QStringLiteral("ライト中...");
        if (!updateShot_ && writing && window_.CGauge1->Progress() >= 40) {
            updateShot_ = true;
            Shot(QStringLiteral("update"));
        }
        if (closeDuringUpdate_ && writing && closeAskedTicks_ < 0) {
            std::printf("zk4update pilot: closing the window during the update\n");
            std::fflush(stdout);
            // Set before close() so that it is asked for once; the window puts the close off until
            // the exchange ends, and the updateFinished handler then takes the closing path.
            closeAskedTicks_ = 0;
            window_.close();
            return;
        }
        if (termDuringUpdate_ && writing && closeAskedTicks_ < 0) {
            std::printf("zk4update pilot: SIGTERM during the update\n");
            std::fflush(stdout);
            // Set first, since raise returns only after a signal handler has run.
            closeAskedTicks_ = 0;
            std::raise(SIGTERM);
            return;
        }
        if (closeAskedTicks_ >= 0 && ++closeAskedTicks_ == 2) Shot(QStringLiteral("closing-update"));
        // The OK button is enabled when the update has ended. The text is stored before the press,
        // as the updateFinished handler compares it with "OK"; the isEmpty test keeps a later tick
        // from reading and pressing again.
        if (result->OKBtn->isEnabled() && result_.isEmpty()) {
            result_ = result->Label1->text();
            Shot(result_ == QLatin1String("OK") ? QStringLiteral("result-ok") : QStringLiteral("result-ng"));
            Press(result->OKBtn);
        }
        break;
    }
    case Phase::Done:
        break;
    }
}

// The scan left with its キャンセル on its second attempt; then a command of
// the maintenance menu that fails (with its reason), and the ファイル menu
// that offers to connect again.
void TestPilot::CancelScanTick() {
    if (phase_ == Phase::Startup) {
        if (auto* dlg = qobject_cast<TOpenCom1Dlg*>(Visible("OpenCom1Dlg"))) {
            if (++seenPortDialog_ >= 2) Press(dlg->OKBtn);
            return;
        }
        auto* scan = qobject_cast<TGuage1Dlg*>(Visible("Guage1Dlg"));
        // A bar value of 2 is the second attempt. Cancelled() stops a second press while the scan
        // is still winding down.
        if (!scan || scan->Cancelled() || scan->ProgressBar1->value() < 2) return;
        if (++cancelTicks_ < 2) return;
        Shot(QStringLiteral("scan-cancel"));
        std::printf("zk4update pilot: cancelling the scan at: %s (%s)\n", qUtf8Printable(scan->Label1->text()),
                    qUtf8Printable(scan->ProgressBar1->text()));
        std::fflush(stdout);
        Press(scan->Button1);
        return;
    }
    // The maintenance command needs a free window: it waits until the cancelled scan's handler has
    // ended.
    if (phase_ != Phase::Ready || window_.Busy()) return;
    ++cancelTicks_;
    // Triggered once; the message box it may bring up is answered by Tick before this method is
    // reached again.
    if (!commandDone_) {
        commandDone_ = true;
        if (QAction* command = window_.findChild<QAction*>(QStringLiteral("MnBootProgInfo")))
            QTimer::singleShot(0, command, &QAction::trigger);
        return;
    }
    // Photographed before the menu opens, which would cover part of the window; each tick tries
    // again until the menu is visible.
    if (!window_.File1->isVisible()) {
        if (!logShot_) {
            logShot_ = true;
            Shot(QStringLiteral("scan-cancelled"));
        }
        window_.menuBar()->setActiveAction(window_.File1->menuAction());
        return;
    }
    window_.File1->setActiveAction(window_.MnReconnect);
    // The entry stays highlighted for three ticks, so the open menu has been painted.
    if (++menuTicks_ < 3) return;
    Shot(QStringLiteral("reconnect-menu"));
    window_.File1->hide();
    Finish(window_.MnReconnect->isEnabled() ? 0 : 1, QStringLiteral("scan cancelled; reconnect offered"));
}

void TestPilot::Shot(const QString& name) {
    if (shots_.isEmpty()) return;
    QRect area;
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->isMinimized()) continue;
        // Takes the main window and dialogs only; menus and other popups do not widen the area,
        // but show in a screen grab where they lie inside it.
        if (w != &window_ && !w->inherits("QDialog")) continue;
        windows << w;
        area |= w->frameGeometry();
    }
    // The main window below its dialogs.
    std::stable_sort(windows.begin(), windows.end(),
                     [this](QWidget* a, QWidget* b) { return a == &window_ && b != &window_; });
    area.adjust(-8, -8, 8, 8);
    QPixmap picture;
    QScreen* screen = window_.screen();
    // What the screen shows, the window manager's frames included (X11; on
    // Windows and under Wine, the desktop's own picture); elsewhere the
    // windows' own drawing on a plain background.
    const QString platform = QGuiApplication::platformName();
    if ((platform == QLatin1String("xcb") || platform == QLatin1String("windows")) && screen) {
        picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    } else {
        picture = QPixmap(area.size());
        picture.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&picture);
        // The area includes frames and the 8 pixel margin, the drawing does not: a frame at
        // 100,100 gives an area from 92,92, and contents at 100,120 are drawn at 8,28.
        for (QWidget* w : windows)
            p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    }
    const QString file = QDir(shots_).filePath(name + QStringLiteral(".png"));
    picture.save(file);
    std::fprintf(stderr, "zk4update pilot: saved %s\n", qUtf8Printable(file));
}

// Stops the timer first, so that no tick presses anything while the program ends.
void TestPilot::Finish(int code, const QString& why) {
    timer_->stop();
    // What the version box says (on Windows, from the program file's version
    // information).
    if (window_.AboutBox)
        std::printf("zk4update pilot: version box: %s\n", qUtf8Printable(window_.AboutBox->Version->text()));
    // Qt's own texts: Japanese once its translation is loaded.
    std::printf("zk4update pilot: Qt's Cancel button: %s\n",
                qUtf8Printable(QCoreApplication::translate("QPlatformTheme", "Cancel")));
    std::printf("zk4update pilot: %s\n", qUtf8Printable(why));
    for (const QString& line : window_.LogPane().Lines())
        std::printf("log: %s\n", qUtf8Printable(line));
    std::fflush(stdout);
    // Queued so that the caller, which may be inside the window's updateFinished signal, returns
    // before the event loops are told to end.
    QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
}
