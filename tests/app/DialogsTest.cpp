// The dialogs on the offscreen platform: the result dialog's wait, the
// open-port dialog's list, re-write settings and Ctrl+double-click, the scan
// window and the power-cycle notice.
#include "AboutBox.h"
#include "CGauge.h"
#include "ConfErrDlg.h"
#include "Confirm1Dlg.h"
#include "EnumCom.h"
#include "Guage1Dlg.h"
#include "MessageBoxes.h"
#include "OpenCom1Dlg.h"
#include "PopformDlg.h"
#include "UpdownNumberEdit.h"
#include "WidgetTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Puts each dialog through what a person can do to it, with mouse and key events, and checks what
// it shows and returns. The fixture makes the application object first and supplies a port source
// whose list a test can swap before asking the open-port dialog to refresh. Dialogs that block
// have their answer armed with WhenModal before the blocking call. The result dialog and the scan
// window are instead steered step by step, from Open through their state changes to Close.
class ListedPorts : public IComPortSource {
  public:
    std::vector<COMPPORT_NMAE> ports;
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        // Each call hands out a fresh copy, so a later change to `ports` reaches the dialog only
        // through another request.
        return std::make_unique<std::vector<COMPPORT_NMAE>>(ports);
    }
};

// A double-click as a widget receives it from the window system: press,
// release, double-click (in place of the second press), release.
void DoubleClick(QWidget* w, Qt::KeyboardModifiers modifiers, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, at);
    QTest::mouseDClick(w, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, at);
}

// `selected` is an index into `entries` in the order given here, which need not be the row the
// sorted list shows.
TOpenPortDialogSetup PortSetup(const std::vector<std::string>& entries, int selected) {
    TOpenPortDialogSetup s;
    s.caption = "シリアルポートのオープン";
    s.entries = entries;
    s.selected = selected;
    s.writeSpeeds = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
    return s;
}

struct Dialogs : ::testing::Test {
    // Qt needs its application object before any widget is constructed, and the test bodies create
    // theirs at once.
    Dialogs() { TestApp(); }
    ListedPorts ports;
};
} // namespace

TEST_F(Dialogs, TheResultDialogWaitEndsBy確認TheCloseBoxOrEscape) {
    const std::vector<std::pair<const char*, std::function<void(TConfirm1Dlg&)>>> ways = {
        {"確認", [](TConfirm1Dlg& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }},
        {"close box", [](TConfirm1Dlg& d) { d.close(); }},
        {"Escape", [](TConfirm1Dlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Enter", [](TConfirm1Dlg& d) { QTest::keyClick(&d, Qt::Key_Return); }},
    };
    // A new dialog for every way of answering, so each begins in the locked state.
    for (const auto& [name, acknowledge] : ways) {
        TConfirm1Dlg dlg(nullptr);
        dlg.Open();
        EXPECT_TRUE(dlg.Waiting()) << name;
        EXPECT_FALSE(dlg.OKBtn->isEnabled());
        // While the update runs the dialog cannot be closed.
        dlg.close();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible()) << name;
        EXPECT_TRUE(dlg.Waiting()) << name;

        dlg.Enable();
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        // WaitForAcknowledge blocks, so the answer is queued beforehand: a zero timer fires only
        // when events are processed, which happens inside the wait. Having `dlg` as its context
        // drops the call if the dialog is gone.
        QTimer::singleShot(0, &dlg, [&dlg, &ack = acknowledge] { ack(dlg); }); // clang 14 cannot capture a binding
        dlg.WaitForAcknowledge(); // returns only when the wait has ended
        EXPECT_FALSE(dlg.Waiting()) << name;
        // The acknowledgement ends the wait; this is the step after which the dialog must be off
        // the screen.
        dlg.Close();
        EXPECT_FALSE(dlg.isVisible()) << name;
    }
}

TEST_F(Dialogs, ThePortListIsSortedAndPreselectsTheCurrentPortByText) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    // Listed COM1, COM2, COM10 with COM10 current: the sorted list shows it second.
    dlg.Fill(PortSetup({"COM1(a)", "COM2(b)", "COM10(c)"}, 2));
    ASSERT_EQ(dlg.LBComPort->count(), 3);
    EXPECT_EQ(dlg.LBComPort->item(0)->text(), QStringLiteral("COM1(a)"));
    EXPECT_EQ(dlg.LBComPort->item(1)->text(), QStringLiteral("COM10(c)"));
    EXPECT_EQ(dlg.LBComPort->currentItem()->text(), QStringLiteral("COM10(c)"));
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM10(c)"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("シリアルポートのオープン"));
    EXPECT_TRUE(dlg.CB_WrSpeed->isHidden());
    EXPECT_TRUE(dlg.RGComSpeed->isHidden());

    TOpenPortDialogResult r = dlg.Result(true);
    // `selected` has to be read against the entries in the same result, not against the list
    // passed to Fill.
    EXPECT_EQ(r.entries[size_t(r.selected)], "COM10(c)");

    dlg.LBComPort->setCurrentRow(2);
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));

    // A device change lists the ports anew: nothing selected, the caption kept.
    ports.ports = {{"COM3", "USB Serial Port /dev/ttyUSB0"}};
    dlg.RefreshPortList();
    ASSERT_EQ(dlg.LBComPort->count(), 1);
    // -1 means that no entry is selected; check for it before using it as an index.
    EXPECT_EQ(dlg.Result(true).selected, -1);
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));
    // A click handler run with nothing selected must leave the caption as it was, not blank it.
    dlg.LBComPortClick();
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));
}

TEST_F(Dialogs, ReWriteSettingsSwitchAutoCheckAndTheCaption) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    TOpenPortDialogSetup s = PortSetup({"COM1(a)"}, 0);
    // Ticked at the start, so that the re-write mode can be seen to untick it.
    s.autoCheck = true;
    dlg.Fill(s);

    // Opens the re-write settings, sets the tick and leaves by OK or Cancel. The hook comes first
    // because MnBtErrClick runs that dialog modally.
    const auto answer = [&dlg](bool tick, bool confirm) {
        WhenModal<TConfErrDlg>([tick, confirm](TConfErrDlg* e) {
            e->CBReWrite->setChecked(tick);
            QTest::mouseClick(confirm ? e->OKBtn : e->CancelBtn, Qt::LeftButton);
        });
        dlg.MnBtErrClick();
    };

    // Switching the mode on both unticks and disables the automatic check, and adds the mode to
    // the window title.
    answer(true, true);
    EXPECT_TRUE(dlg.RewriteMode());
    EXPECT_FALSE(dlg.CBAutoCheck->isChecked());
    EXPECT_FALSE(dlg.CBAutoCheck->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("シリアルポートのオープン［再書込みモード］"));
    EXPECT_TRUE(dlg.Result(true).rewriteMode);

    // The tick is removed here but not confirmed, so the mode from the step before must survive.
    answer(false, false); // cancel changes nothing
    EXPECT_TRUE(dlg.RewriteMode());

    answer(false, true);
    EXPECT_FALSE(dlg.RewriteMode());
    EXPECT_TRUE(dlg.CBAutoCheck->isEnabled());
    EXPECT_FALSE(dlg.CBAutoCheck->isChecked()) << "enabled again, but left unticked";
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("シリアルポートのオープン"));
}

TEST_F(Dialogs, CtrlDoubleClickTogglesTheWriteSpeedBox) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    dlg.Fill(PortSetup({"COM1(a)", "COM2(b)"}, 0));
    dlg.show();
    // An item view receives its mouse events on the viewport, and visualItemRect() gives positions
    // in the viewport's coordinates.
    QWidget* list = dlg.LBComPort->viewport();
    const QPoint onItem = dlg.LBComPort->visualItemRect(dlg.LBComPort->item(0)).center();

    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, onItem);
    EXPECT_FALSE(dlg.StaticText1->isVisible());
    EXPECT_TRUE(dlg.isVisible()) << "a double-click never closes the dialog";

    QTest::mouseDClick(list, Qt::LeftButton, Qt::ControlModifier, onItem);
    EXPECT_TRUE(dlg.StaticText1->isVisible());
    EXPECT_TRUE(dlg.CB_WrSpeed->isVisible());
    // The second of the four speeds is preselected, although PortSetup names no choice.
    EXPECT_EQ(dlg.CB_WrSpeed->currentText(), QStringLiteral("19.2kbps"));

    // The corner lies outside the list, so the event reaches the dialog itself, which must toggle
    // the box in the same way.
    QTest::mouseDClick(&dlg, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2)); // the dialog's own
    EXPECT_FALSE(dlg.StaticText1->isVisible());
    EXPECT_FALSE(dlg.CB_WrSpeed->isVisible());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(Dialogs, TheScanWindowShowsItsTitleAlsoInTheStatusBar) {
    QMainWindow main;
    TGuage1Dlg scan(&main, main.statusBar());
    scan.Open("しばらくお待ちください", "------- Check ZK4 R/W ----------");
    scan.SetStatusText("------- Check ZK4 R/W ----------");
    EXPECT_TRUE(scan.isVisible());
    EXPECT_EQ(scan.windowTitle(), QStringLiteral("しばらくお待ちください"));
    EXPECT_TRUE(scan.Button1->isHidden()) << "not cancellable unless asked";
    EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("------- Check ZK4 R/W ----------"));
    scan.SetText("Check PORT:3 19.2kbps");
    // The attempt count goes to the progress bar alone, as 2 of a maximum of 4, and leaves the
    // label's text untouched.
    scan.SetAttempt(2, 4);
    EXPECT_EQ(scan.Label1->text(), QStringLiteral("Check PORT:3 19.2kbps")) << "the attempt text stays as it is";
    EXPECT_TRUE(scan.ProgressBar1->isVisible());
    EXPECT_EQ(scan.ProgressBar1->text(), QStringLiteral("試行 2 / 4"));
    EXPECT_EQ(scan.ProgressBar1->value(), 2);
    EXPECT_EQ(scan.ProgressBar1->maximum(), 4);
    // Qt's close(), as the close box would call it, is ignored and does not count as a request to
    // abort. The window's own Close() further down is what hides it.
    scan.close(); // only キャンセル leaves a scan
    EXPECT_TRUE(scan.isVisible());
    EXPECT_FALSE(scan.ScanAbortRequested());
    // The status bar text is cleared by this separate call before the window is closed.
    scan.SetStatusText("");
    scan.Close();
    EXPECT_FALSE(scan.isVisible());
    EXPECT_TRUE(main.statusBar()->currentMessage().isEmpty());
}

// キャンセル asks the scan to stop (at its next attempt) and says so.
TEST_F(Dialogs, TheStartUpScanWindowOffersACancel) {
    QMainWindow main;
    TGuage1Dlg scan(&main, main.statusBar());
    // Set before Open, so the button is there as soon as the window appears.
    scan.SetCancellable(true);
    scan.Open("しばらくお待ちください", "------- Check ZK4 R/W ----------");
    ASSERT_TRUE(scan.Button1->isVisible());
    EXPECT_EQ(scan.Button1->text(), QStringLiteral("キャンセル"));
    EXPECT_FALSE(scan.ScanAbortRequested());
    QTest::mouseClick(scan.Button1, Qt::LeftButton);
    // The click only raises a flag: the window does not stop the scan itself, and whoever runs the
    // scan has to ask for it.
    EXPECT_TRUE(scan.ScanAbortRequested());
    EXPECT_TRUE(scan.Cancelled());
    // Disabled after the first press, so the request cannot be made twice.
    EXPECT_FALSE(scan.Button1->isEnabled());
    EXPECT_EQ(scan.Notice->text(), QStringLiteral("検索を中止しています..."));
    scan.Close();
}

TEST_F(Dialogs, ThePowerCycleNoticeStaysOnTopAndReturnsWhenClosed) {
    enum class Way { Ok, CloseBox, Enter };
    for (Way way : {Way::Ok, Way::CloseBox, Way::Enter}) {
        TPopformDlg notice(nullptr);
        EXPECT_TRUE(notice.windowFlags() & Qt::WindowStaysOnTopHint);
        // Show returns only when the notice has been closed, so the answer has to be armed before
        // it.
        WhenModal<TPopformDlg>([way](TPopformDlg* d) {
            EXPECT_EQ(d->Label1->text(), QStringLiteral("R/Wの電源を入れ直してください。"));
            if (way == Way::Ok) {
                QTest::mouseClick(d->OKBtn, Qt::LeftButton);
            } else if (way == Way::CloseBox) {
                d->close();
            } else {
                // The notice takes the keyboard as it opens.
                WaitUntil([d] { return QApplication::activeWindow() == d; });
                EXPECT_EQ(QApplication::activeWindow(), d);
                QTest::keyClick(d, Qt::Key_Return);
                // If Enter did not close the notice, rejecting it lets Show return and the check
                // above report the failure.
                if (d->isVisible()) d->reject();
            }
        });
        notice.Show("電源再投入", "R/Wの電源を入れ直してください。", "電源再投入後OKを押してください。");
        EXPECT_EQ(notice.windowTitle(), QStringLiteral("電源再投入"));
        EXPECT_FALSE(notice.isVisible());
    }
}

TEST_F(Dialogs, TheNumericEditTakesAnyNumberTyped) {
    TUpdownNumberEdit edit;
    edit.show();
    // No range is set on this field, so negative and large numbers pass. A comma is taken as the
    // decimal point: "2,5" reads as 2.5.
    const std::vector<std::pair<QString, double>> typed = {
        {QStringLiteral("4.9"), 4.9}, {QStringLiteral("-12"), -12}, {QStringLiteral("1000.7"), 1000.7},
        {QStringLiteral("300"), 300}, {QStringLiteral("2,5"), 2.5},
    };
    for (const auto& [text, value] : typed) {
        edit.selectAll();
        QTest::keyClicks(&edit, text);
        EXPECT_DOUBLE_EQ(edit.Value(), value) << text.toStdString();
    }
    edit.SetValue(7);
    // The old number is selected, yet refused letters must not delete it, so 7 remains.
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(edit.Value(), 7) << "letters are not taken";
    // The default step is 1, so three steps lead from 7 to 10.
    edit.stepBy(3);
    EXPECT_DOUBLE_EQ(edit.Value(), 10);

    TUpdownNumberEdit freq;
    freq.SetFigure(2);
    freq.SetFixed(true);
    // The float quotient is not exactly 13.56; two fixed decimals keep the excess digits out of
    // the text.
    freq.SetValue(1356.0f / 100.0f);
    EXPECT_EQ(freq.text(), QStringLiteral("13.56"));
}

// Ctrl+double-click shows or hides the write-speed box and nothing else: the
// entry chosen stays selected, the caption keeps naming it, and Open scans it.
TEST_F(Dialogs, CtrlDoubleClickLeavesTheChosenPortSelectedAndNamed) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    dlg.Fill(PortSetup({"COM1(a)", "COM97(pts)"}, 1));
    dlg.show();
    QWidget* list = dlg.LBComPort->viewport();
    const auto centre = [&dlg](int row) { return dlg.LBComPort->visualItemRect(dlg.LBComPort->item(row)).center(); };
    // Reads the choice through Result, as a caller would, and turns -1 into "(none)" so that it is
    // never used as an index.
    const auto chosen = [&dlg] {
        const TOpenPortDialogResult r = dlg.Result(true);
        return r.selected < 0 ? std::string("(none)") : r.entries[size_t(r.selected)];
    };
    ASSERT_EQ(chosen(), "COM97(pts)");

    for (int row : {1, 0}) { // on the chosen entry, then on the other one
        SCOPED_TRACE(row);
        // The full sequence matters: in a list, the first press with Ctrl held would normally
        // deselect the chosen entry before the double-click arrives.
        DoubleClick(list, Qt::ControlModifier, centre(row));
        EXPECT_EQ(chosen(), "COM97(pts)");
        EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM97(pts)"));
    }
    EXPECT_FALSE(dlg.StaticText1->isVisible()) << "shown, then hidden again";

    // Ctrl+Space is the keyboard's usual way to toggle the current entry of a list, so it could
    // also empty the choice.
    QTest::keyClick(dlg.LBComPort, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(chosen(), "COM97(pts)") << "Ctrl+Space does not deselect either";

    // A plain click still chooses, and the caption follows.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, centre(0));
    EXPECT_EQ(chosen(), "COM1(a)");
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM1(a)"));
}

// After a device change nothing is selected. Open then takes the entry shown
// first, and selects and names it before the scan, so that what the caption
// says is what is scanned.
TEST_F(Dialogs, OpenWithNothingSelectedChoosesTheFirstEntryVisibly) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    dlg.Fill(PortSetup({"COM1(a)"}, 0));
    // COM3 is given first on purpose. Sorted by text, COM2 is shown first, so Open must choose
    // COM2(ttyS1) and not the first port of the source.
    ports.ports = {{"COM3", "USB Serial Port /dev/ttyUSB0"}, {"COM2", "ttyS1"}};
    dlg.RefreshPortList();
    ASSERT_EQ(dlg.Result(true).selected, -1);
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM1(a)"));

    WhenModal<TOpenCom1Dlg>([](TOpenCom1Dlg* d) { QTest::mouseClick(d->OKBtn, Qt::LeftButton); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    const TOpenPortDialogResult r = dlg.Result(true);
    ASSERT_EQ(r.selected, 0);
    EXPECT_EQ(r.entries[0], "COM2(ttyS1)");
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(ttyS1)"));

    // An empty list: Open selects nothing and the caption stays.
    ports.ports.clear();
    dlg.RefreshPortList();
    WhenModal<TOpenCom1Dlg>([](TOpenCom1Dlg* d) { QTest::mouseClick(d->OKBtn, Qt::LeftButton); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    // Open still accepts with an empty list, so a caller has to expect -1 even after an accepted
    // dialog.
    EXPECT_EQ(dlg.Result(true).selected, -1);
}

// Every message box opens over the window that is up, the scan's
// stay-on-top progress window included, and is answered with Enter.
TEST_F(Dialogs, MessagesOpenOverTheForemostWindowAndTakeTheKeyboard) {
    QMainWindow main;
    main.show();
    MessageBoxes boxes(&main);
    // Built but not opened yet: in the first pass it is hidden and must not be taken as the owner
    // of the box.
    TGuage1Dlg scan(&main, main.statusBar());

    for (bool scanning : {false, true}) {
        SCOPED_TRACE(scanning ? "during a scan" : "main window only");
        if (scanning) scan.Open("しばらくお待ちください", "------- Check ZK4 R/W ----------");
        QWidget* expectedOwner = scanning ? static_cast<QWidget*>(&scan) : &main;
        bool answered = false;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->parentWidget(), expectedOwner);
            // The box needs the stay-on-top flag just when its owner has it; without it the box
            // could open behind the scan window.
            EXPECT_EQ(bool(box->windowFlags() & Qt::WindowStaysOnTopHint), scanning);
            if (scanning) {
                EXPECT_FALSE(box->frameGeometry().intersects(scan.frameGeometry())) << "the attempt stays readable";
            }
            WaitUntil([box] { return QApplication::activeWindow() == box; });
            EXPECT_EQ(QApplication::activeWindow(), box) << "the box has the keyboard";
            QTest::keyClick(box, Qt::Key_Return);
            answered = !box->isVisible();
            // Closes a box that Enter left open, since ShowError would otherwise not return.
            if (box->isVisible()) box->done(0);
        });
        boxes.ShowError("COM1がオープン出来ません!!");
        EXPECT_TRUE(answered) << "Enter answers it";
    }
    scan.Close();
}

// The dialogs keep one size (no maximise or minimise button); the open-port
// dialog shrinks back when the write-speed box hides again.
TEST_F(Dialogs, DialogsHaveAFixedSizeAndNoMinimiseOrMaximiseButton) {
    QMainWindow main;
    TOpenCom1Dlg open(ports, {}, &main);
    open.Fill(PortSetup({"COM1(a)", "COM2(b)"}, 0));
    TConfErrDlg confErr(&main);
    TConfirm1Dlg result(&main);
    TPopformDlg notice(&main);
    TGuage1Dlg scan(&main, nullptr);
    TAboutBox about(&main);
    // The type is spelled out because the pointers have different types, from which no common
    // element type can be deduced.
    for (QDialog* d : std::initializer_list<QDialog*>{&open, &confErr, &result, &notice, &scan, &about}) {
        SCOPED_TRACE(d->objectName().toStdString());
        d->show();
        // Pending layout events are handled before the sizes are read; otherwise they might not be
        // the final ones.
        QCoreApplication::processEvents();
        EXPECT_EQ(d->minimumSize(), d->maximumSize());
        // Equal minimum and maximum sizes are what prevents resizing, and the actual size has to
        // agree with them.
        EXPECT_EQ(d->size(), d->minimumSize());
        EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        d->hide();
    }

    open.show();
    QCoreApplication::processEvents();
    const QSize before = open.size();
    open.LBComPortDblClick(Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(open.CB_WrSpeed->isVisible());
    open.LBComPortDblClick(Qt::ControlModifier);
    QCoreApplication::processEvents();
    // Showing the box enlarges the dialog; hiding it must give back exactly the earlier size,
    // although the size is fixed in between.
    EXPECT_EQ(open.size(), before);
}

// A busy gauge moves by itself and says 処理中; a percentage ends it.
TEST_F(Dialogs, ABusyGaugeMovesUntilItIsGivenAPercentage) {
    TCGauge gauge;
    gauge.resize(279, 28);
    gauge.SetProgress(100);
    gauge.show();
    // A picture of the full bar, to tell the busy drawing from a gauge still showing 100%.
    const QImage full = gauge.grab().toImage();
    gauge.SetBusy(true);
    QTest::qWait(100);
    const QImage first = gauge.grab().toImage();
    // qWait keeps the event loop running, so the animation can advance between the two pictures; a
    // plain sleep would freeze it.
    QTest::qWait(250);
    const QImage later = gauge.grab().toImage();
    EXPECT_NE(first, full) << "no longer 100%";
    EXPECT_NE(first, later) << "the block moves";
    gauge.SetBusy(false);
    gauge.SetProgress(0);
    EXPECT_FALSE(gauge.Busy());
}

// The power-cycle notice and the result dialog under it speak in one
// Japanese gothic face, their small maroon line included: no text of theirs
// falls back to a mincho face.
TEST_F(Dialogs, TheNoticeAndTheResultShareOneGothicFace) {
    QMainWindow main;
    TPopformDlg notice(&main);
    TConfirm1Dlg result(&main);
    // The face requested by name may not be installed; this gives the family used in its place,
    // and every label is measured against it.
    const QString family = JapaneseFonts::FamilyFor(QStringLiteral("ＭＳ Ｐゴシック"));
    ASSERT_FALSE(family.isEmpty());
    EXPECT_FALSE(family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive)) << family.toStdString();
    const QString text = QStringLiteral("R/Wの電源を入れ直してください。");
    for (QLabel* label : {notice.Label1, notice.Label2, result.Label1, result.Label2, result.Notice}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // QFontInfo reports the face really in use, whereas the label's font would just repeat the
        // name that was asked for.
        const QFontInfo info(label->font());
        EXPECT_EQ(info.family(), family);
        const QRawFont raw = QRawFont::fromFont(label->font(), QFontDatabase::Japanese);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), family);
        // Glyph 0 stands for a missing character, so none may occur: the face itself must cover
        // the whole sentence without borrowing from another.
        for (quint32 glyph : raw.glyphIndexesForString(text)) EXPECT_NE(glyph, 0u);
    }
}
