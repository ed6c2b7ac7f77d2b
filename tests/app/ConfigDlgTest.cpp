// The settings dialog opened from the main window's menu, filled in as a
// person would, and what OK leaves in the settings and the controller.
#include "ConfigDlg.h"
#include "RXProgAppForm.h"
#include "Recorders.h"
#include "UpdownNumberEdit.h"
#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Drives the settings dialog through the main window with real clicks and key presses, then
// compares what the window's state and the controller hold. Every test starts from a new window
// with no start-up connection and a recorder in place of message boxes. Most tests hand Run a
// lambda: checks inside it see the open dialog, checks after it see what OK or Cancel left behind.
// The refusal test arms its own hook because it presses OK twice, and the exponent test builds a
// dialog directly.
struct ConfigDialog : ::testing::Test {
    ConfigDialog() {
        TestApp();
        TAppOptions o;
        o.startupConnection = false;
        o.messages = &boxes;
        o.configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
        window = std::make_unique<TRXProgAppForm>(o);
    }

    // Opens the dialog from the menu, lets `fill` change it, then presses OK
    // (or Cancel).
    void Run(const std::function<void(TConfigDlg*)>& fill, bool ok = true) {
        // The hook is armed before the menu handler is called, because the dialog runs modally
        // inside that call and nothing after it executes until the dialog closes. With ok true,
        // `fill` must leave every number in range: OK on a number at fault keeps the dialog open,
        // and there is no reject here to end it.
        WhenModal<TConfigDlg>([fill, ok](TConfigDlg* d) {
            fill(d);
            QTest::mouseClick(ok ? d->OKBtn : d->CancelBtn, Qt::LeftButton);
        });
        window->MnSetConfigClick();
    }

    // The dialog as the window the person types into.
    static void Activate(QWidget* d) {
        // A widget reports hasFocus() only while its window is the active one, so tests that check
        // or follow the focus need this first.
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    }

    // Works for number fields and editable combo boxes alike, since both hold a QLineEdit. The
    // keys go straight to that line edit without moving the focus, so a test that depends on the
    // focus has to set it separately.
    static void Type(QWidget* w, const QString& text) {
        QLineEdit* edit = w->findChild<QLineEdit*>();
        // With everything selected, the first key replaces the old number; otherwise "8" typed
        // into a field showing 4 would be added to the 4.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Declared before the window, so it is built first and destroyed last: the window's options
    // carry its address.
    RecordingMessages boxes;
    std::unique_ptr<TRXProgAppForm> window;
};
} // namespace

TEST_F(ConfigDialog, ShowsTheSettingsAsTheyAre) {
    // Closed with Cancel, as this test only reads. The frequency is compared as text to pin its
    // two decimals, the ratio and the wait as numbers.
    Run(
        [](TConfigDlg* d) {
            EXPECT_EQ(d->EdFreq->text(), QStringLiteral("13.56"));
            EXPECT_EQ(d->CBSelCPU->currentText(), QStringLiteral("RX231"));
            EXPECT_EQ(d->CBRomSize->currentText(), QStringLiteral("256K"));
            EXPECT_EQ(d->RGProgSpeedItems->checkedId(), 1);
            EXPECT_EQ(d->EdTeibai1->Value(), 4);
            EXPECT_EQ(d->EdResTime->Value(), 1000);
        },
        false);
}

// Each row changes one thing in the dialog, presses OK and looks at one stored value.
TEST_F(ConfigDialog, TypedValuesAreStoredAsTheSettingsKeepThem) {
    struct Case {
        const char* what;
        std::function<void(TConfigDlg*)> fill;
        std::function<void(const TMainState&)> check;
    };
    // Fractions are cut, not rounded: 4.9 is stored as 4, 1000.7 as 1000, and 38400.9 is accepted
    // as the rate 38400. Text that matches no item ends differently in the two combo boxes: an
    // unknown CPU name gives CpuRX231, an unknown ROM size gives the index -1.
    const Case cases[] = {
        {"ratio 4.9", [](TConfigDlg* d) { Type(d->EdTeibai1, "4.9"); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.teibai1, 4); }},
        {"ratio 8", [](TConfigDlg* d) { Type(d->EdTeibai2, "8"); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.teibai2, 8); }},
        {"reset wait 0", [](TConfigDlg* d) { Type(d->EdResTime, "0"); },
         [](const TMainState& s) { EXPECT_EQ(s.Loose.ResWaitTime, 0); }},
        {"reset wait 1000.7", [](TConfigDlg* d) { Type(d->EdResTime, "1000.7"); },
         [](const TMainState& s) { EXPECT_EQ(s.Loose.ResWaitTime, 1000); }},
        {"speed 38400.9", [](TConfigDlg* d) { Type(d->EdSpeed, "38400.9"); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.BPSspeed, 38400); }},
        {"frequency 12.5", [](TConfigDlg* d) { Type(d->EdFreq, "12.5"); },
         [](const TMainState& s) { EXPECT_FLOAT_EQ(s.Settings.freq, 12.5f); }},
        {"RX630", [](TConfigDlg* d) { d->CBSelCPU->setCurrentIndex(0); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.fCPUType, CpuRX630); }},
        {"RX63T", [](TConfigDlg* d) { d->CBSelCPU->setCurrentIndex(1); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.fCPUType, CpuRX63T); }},
        {"a typed CPU name that is no item", [](TConfigDlg* d) { Type(d->CBSelCPU, "RX65N"); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.fCPUType, CpuRX231); }},
        {"ROM size 128K", [](TConfigDlg* d) { d->CBRomSize->setCurrentIndex(9); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.fROMSize, 9); }},
        {"a typed ROM size that is no item", [](TConfigDlg* d) { Type(d->CBRomSize, "300K"); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.fROMSize, -1); }},
        {"R/W speed 115.2kbps", [](TConfigDlg* d) { d->RGProgSpeedItems->button(4)->click(); },
         [](const TMainState& s) { EXPECT_EQ(s.Settings.BpsMode, 4); }},
        {"restore switches",
         [](TConfigDlg* d) {
             d->CBInit->setChecked(true);
             d->CBInitScanMode->setChecked(true);
         },
         [](const TMainState& s) {
             // The settings keep these switches as integers, so a ticked box has to arrive as 1.
             EXPECT_EQ(s.Loose.fInit, 1);
             EXPECT_EQ(s.Loose.fInitScanMode, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults before every row, so that a value stored by an earlier row cannot
        // make a later one pass.
        window->State() = TMainState{};
        Run(c.fill);
        c.check(window->State());
        // Whatever the row changed, OK must also leave the controller's own copy of the settings
        // equal to the window's.
        EXPECT_EQ(window->Cont()->Settings.fCPUType, window->State().Settings.fCPUType);
        EXPECT_EQ(window->Cont()->Settings.fROMSize, window->State().Settings.fROMSize);
        EXPECT_EQ(window->Cont()->Settings.teibai1, window->State().Settings.teibai1);
    }
}

TEST_F(ConfigDialog, OkRederivesTheDeviceValuesAndCancelChangesNothing) {
    TFlashWrRXCont& c = *window->Cont();
    // Taken by value: `c` refers to the live controller, whose fields change with the second Run.
    const std::string rx231Code = c.DeviceCode;
    const uint32_t start256K = c.ImageStart;

    // The same two edits are made twice, first with Cancel and then with OK, so the button alone
    // accounts for the difference. Index 0 is the RX630 and index 9 the 128K ROM.
    Run(
        [](TConfigDlg* d) {
            d->CBSelCPU->setCurrentIndex(0);
            d->CBRomSize->setCurrentIndex(9);
        },
        false);
    EXPECT_EQ(window->State().Settings.fCPUType, CpuRX231);
    EXPECT_EQ(c.DeviceCode, rx231Code);

    Run([](TConfigDlg* d) {
        d->CBSelCPU->setCurrentIndex(0);
        d->CBRomSize->setCurrentIndex(9);
    });
    EXPECT_EQ(c.DeviceCode, DeviceCodeForCpu(CpuRX630));
    EXPECT_EQ(c.ImageStart, ImageStartForRomSize(9));
    // Shows that the start address really moved; the comparison before it would also hold if both
    // ROM sizes began at the same address.
    EXPECT_NE(c.ImageStart, start256K);

    // Nothing touched: the record is copied again all the same.
    c.Settings.teibai1 = 2; // as a boot connection to an RX231 leaves it
    // The dialog is filled from the window's state, where the ratio is still 4, so OK writes 4
    // over the controller's 2.
    Run([](TConfigDlg*) {});
    EXPECT_EQ(c.Settings.teibai1, 4);
}

TEST_F(ConfigDialog, TheDisplaySwitchesTakeEffectAtOnce) {
    // One switch goes the opposite way to the other two, so code that set all three alike would
    // fail.
    Run([](TConfigDlg* d) {
        d->CBDispDebugInfo->setChecked(true);
        d->CBDispTxInfo->setChecked(false);
        d->CBDispRecInfo->setChecked(true);
    });
    EXPECT_TRUE(window->Cont()->fDispDebugInfo);
    EXPECT_FALSE(window->Cont()->fDispTxInfo);
    EXPECT_TRUE(window->Cont()->fDispRecInfo);
    window->AddLog("debug line", false);
    // This is the total in the pane, not a difference, so nothing may have been logged before this
    // line.
    EXPECT_EQ(window->LogPane().LineCount(), 1);
}

// A number out of its setting's range (a ratio of 300, which would wrap into
// a byte as 44; a negative wait; a rate beyond any) keeps the dialog open,
// named with its range in the row under the fields and left as typed, until
// the number is mended.
TEST_F(ConfigDialog, NumbersOutOfRangeAreRefusedAndNamedWithTheirRange) {
    struct Case {
        const char* what;
        // A pointer to member, because the table is built before any dialog exists; the hook
        // applies it to the dialog it is given.
        TUpdownNumberEdit* TConfigDlg::*edit;
        const char* caption;
        const char* range; // as the message states it
        const char* refused;
        const char* mended;
        std::function<void(const TMainState&)> check;
    };
    // The refused numbers lie beyond both ends. 3000000000 is past a signed 32-bit integer and
    // 99999999999999999999 past a 64-bit one, so a conversion made before the range check would
    // show. 20000 lies between the lowest and highest rate but is not on the list. Several mended
    // numbers are the limits themselves (1, 8, 0, 9600, 115200), which must be accepted.
    const Case cases[] = {
        {"ratio 1", &TConfigDlg::EdTeibai1, "逓倍比１", "（1～8）", "300", "8",
         [](const TMainState& s) { EXPECT_EQ(s.Settings.teibai1, 8); }},
        {"ratio 2", &TConfigDlg::EdTeibai2, "逓倍比２", "（1～8）", "-1", "1",
         [](const TMainState& s) { EXPECT_EQ(s.Settings.teibai2, 1); }},
        {"speed", &TConfigDlg::EdSpeed, "通信スピード", "（9600/19200/38400/115200bps）", "99999999999999999999", "38400",
         [](const TMainState& s) { EXPECT_EQ(s.Settings.BPSspeed, 38400); }},
        {"negative speed", &TConfigDlg::EdSpeed, "通信スピード", "（9600/19200/38400/115200bps）", "-19200", "9600",
         [](const TMainState& s) { EXPECT_EQ(s.Settings.BPSspeed, 9600); }},
        {"speed off the list", &TConfigDlg::EdSpeed, "通信スピード", "（9600/19200/38400/115200bps）", "20000", "115200",
         [](const TMainState& s) { EXPECT_EQ(s.Settings.BPSspeed, 115200); }},
        {"reset wait", &TConfigDlg::EdResTime, "リセット後の待ち時間", "（0～60000ms）", "3000000000", "1500",
         [](const TMainState& s) { EXPECT_EQ(s.Loose.ResWaitTime, 1500); }},
        {"negative reset wait", &TConfigDlg::EdResTime, "リセット後の待ち時間", "（0～60000ms）", "-5", "0",
         [](const TMainState& s) { EXPECT_EQ(s.Loose.ResWaitTime, 0); }},
        {"frequency", &TConfigDlg::EdFreq, "入力周波数", "（4.00～20.00MHz）", "99999999999999999999", "12",
         [](const TMainState& s) { EXPECT_FLOAT_EQ(s.Settings.freq, 12.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->State() = TMainState{};
        // Set inside the hook and checked after it: if the dialog never opened, none of the checks
        // in the hook would run and the row would pass unnoticed.
        bool refusedSeen = false;
        // Capturing by reference is fine here, since the hook runs inside the MnSetConfigClick
        // call of this same pass.
        WhenModal<TConfigDlg>([&c, &refusedSeen](TConfigDlg* d) {
            TUpdownNumberEdit* edit = d->*(c.edit);
            Activate(d);
            EXPECT_TRUE(d->NumberNote->text().isEmpty());
            Type(edit, QString::fromLatin1(c.refused));
            // With the other page in front, the refusal has to bring back page 0 before the field
            // can take the focus.
            d->PageControl1->setCurrentIndex(1); // OK pressed on the other page
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
            refusedSeen = d->isVisible();
            EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
            EXPECT_EQ(d->PageControl1->currentIndex(), 0) << "the field's page is shown";
            EXPECT_TRUE(edit->hasFocus()) << "the field at fault takes the keyboard";
            EXPECT_EQ(d->FieldOfNote(), edit);
            // For the first row this reads 逓倍比１：範囲外です（1～8）.
            EXPECT_EQ(d->NumberNote->text(),
                      QString::fromUtf8(c.caption) + QStringLiteral("：範囲外です") + QString::fromUtf8(c.range));
            EXPECT_TRUE(d->NumberNote->isVisible());
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.refused)) << "the number stays as typed";

            Type(edit, QString::fromLatin1(c.mended));
            // Checked before OK is pressed again: the typing itself has to clear the message.
            EXPECT_TRUE(d->NumberNote->text().isEmpty()) << "the message goes with the mended number";
            EXPECT_EQ(d->FieldOfNote(), nullptr);
            QTest::mouseClick(d->OKBtn, Qt::LeftButton);
            // If the mended number were still refused, the modal call would not return; rejecting
            // lets the row fail instead of hanging.
            if (d->isVisible()) d->reject();
        });
        window->MnSetConfigClick();
        EXPECT_TRUE(refusedSeen);
        c.check(window->State());
    }
}

// The message row covers nothing: after 300 in 逓倍比１ and Tab, the field
// the person types into next is in sight, and so is every caption; with two
// numbers at fault the message speaks of the field the person is in.
TEST_F(ConfigDialog, TheMessageRowCoversNoFieldAndFollowsTheFieldInUse) {
    // Ends with Cancel because the fields are left with numbers OK would refuse.
    Run(
        [](TConfigDlg* d) {
            // Widgets on the page have different parents, so their rectangles are compared only
            // after mapping them to the dialog's coordinates.
            const auto rectIn = [d](const QWidget* w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
            Activate(d);
            d->EdTeibai1->setFocus();
            Type(d->EdTeibai1, QStringLiteral("300"));
            // Sent to whichever widget has the focus, as a keyboard would, so the real tab order
            // decides where it goes.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(d->EdTeibai2->hasFocus());
            EXPECT_EQ(d->FieldOfNote(), d->EdTeibai1);
            // Two fields are now at fault, ratio 1 and the speed, while ratio 2 still holds a good
            // number.
            Type(d->EdSpeed, QStringLiteral("99999999999999999999"));
            d->EdSpeed->setFocus();
            EXPECT_EQ(d->FieldOfNote(), d->EdSpeed) << "the field the person is in";
            d->EdTeibai2->setFocus();
            EXPECT_EQ(d->FieldOfNote(), d->EdTeibai1) << "else the first field at fault";

            // A failed ASSERT leaves only this lambda; Run then still presses Cancel, so the
            // dialog closes.
            ASSERT_FALSE(d->NumberNote->text().isEmpty());
            ASSERT_TRUE(d->NumberNote->isVisible());
            const QRect note = rectIn(d->NumberNote);
            // Every field's message, the longest ranges included, is drawn
            // whole inside the row.
            for (TUpdownNumberEdit* field : {d->EdFreq, d->EdTeibai1, d->EdTeibai2, d->EdSpeed, d->EdResTime}) {
                Type(field, QStringLiteral("-99999999999999999999"));
                field->setFocus();
                ASSERT_EQ(d->FieldOfNote(), field);
                // The height the wrapped text needs at the row's width must not exceed the row's
                // height, or its last line would be cut off.
                EXPECT_LE(d->NumberNote->heightForWidth(note.width()), note.height())
                    << d->NumberNote->text().toStdString();
            }
            EXPECT_TRUE(d->rect().contains(note));
            for (QWidget* other : d->TabSheet1->findChildren<QWidget*>()) {
                // The note itself, hidden widgets and the containers around the note are passed
                // over; a container overlaps it by nature.
                if (other == d->NumberNote || !other->isVisible() || other->isAncestorOf(d->NumberNote)) continue;
                if (!qobject_cast<QLabel*>(other) && !qobject_cast<QAbstractSpinBox*>(other) &&
                    !qobject_cast<QComboBox*>(other))
                    continue;
                EXPECT_FALSE(note.intersects(rectIn(other))) << other->objectName().toStdString() << " "
                                                             << other->metaObject()->className();
            }
        },
        false);
}

TEST_F(ConfigDialog, TheDialogIsItsFixedSizeAndItsContentsFit) {
    Run(
        [](TConfigDlg* d) {
            EXPECT_EQ(d->size(), QSize(468, 249));
            EXPECT_EQ(d->minimumSize(), d->maximumSize());
            // The size is fixed, so a layout that needed more than 468 x 249 would be squeezed or
            // clipped.
            const QSize needed = d->layout()->totalMinimumSize();
            EXPECT_LE(needed.width(), 468);
            EXPECT_LE(needed.height(), 249);
        },
        false);
}

// The arrows never step a field out of its range, and the speed steps
// through the rates the boot program can be asked for.
TEST_F(ConfigDialog, TheArrowsKeepWithinTheRangeAndStepThroughTheRates) {
    Run(
        [](TConfigDlg* d) {
            // The rates are 9600, 19200, 38400 and 115200. One step from the initial 19200 gives
            // 38400; two more would pass the end and stop at 115200; three down reach 9600, and a
            // further one stays there.
            d->EdSpeed->stepBy(1);
            EXPECT_EQ(d->EdSpeed->Value(), 38400);
            d->EdSpeed->stepBy(2);
            EXPECT_EQ(d->EdSpeed->Value(), 115200);
            d->EdSpeed->stepBy(-3);
            EXPECT_EQ(d->EdSpeed->Value(), 9600);
            d->EdSpeed->stepBy(-1);
            EXPECT_EQ(d->EdSpeed->Value(), 9600);
            d->EdTeibai1->SetValue(8);
            d->EdTeibai1->stepBy(1);
            EXPECT_EQ(d->EdTeibai1->Value(), 8);
            d->EdTeibai2->SetValue(1);
            d->EdTeibai2->stepBy(-1);
            EXPECT_EQ(d->EdTeibai2->Value(), 1);
            d->EdResTime->SetValue(0);
            d->EdResTime->stepBy(-10);
            EXPECT_EQ(d->EdResTime->Value(), 0);
            d->EdFreq->SetValue(19.5);
            // 19.5 plus 1 would be 20.5, so the step stops at the upper limit of 20.00.
            d->EdFreq->stepBy(1);
            EXPECT_EQ(d->EdFreq->text(), QStringLiteral("20.00"));
            // From a number out of range, the arrows come back into it.
            Type(d->EdResTime, "99999999");
            // One step down lands on the limit 60000, not on 99999998.
            d->EdResTime->stepBy(-1);
            EXPECT_EQ(d->EdResTime->Value(), 60000);
            EXPECT_NE(d->FieldOfNote(), d->EdResTime);
        },
        false);
}

// A field takes no exponent form: neither typed ("e" does not appear) nor
// pasted ("1e1" is refused whole, the field keeps its number). The wait after
// a reset names its unit.
TEST_F(ConfigDialog, AFieldRefusesAnExponentAndTheWaitNamesItsUnit) {
    TConfigDlg d(nullptr);
    // Filled from default settings through the same conversion to dialog fields, with no main
    // window involved.
    d.Fill(ConfigDialogFieldsOf(TMainState{}));
    d.show();
    QLineEdit* line = d.EdFreq->findChild<QLineEdit*>();
    const QString before = line->text();
    line->selectAll();
    // insert() replaces the selection and validates the result as a whole, as a paste does, so a
    // refusal leaves the old text in place.
    line->insert(QStringLiteral("1e1"));
    EXPECT_EQ(line->text(), before) << "pasted";
    line->selectAll();
    // Key by key, the "1" is taken and replaces the selection, then the "e" is dropped. The 1
    // stands although it is below the 4.00 limit: the range does not restrict typing.
    QTest::keyClicks(line, QStringLiteral("1e"));
    EXPECT_EQ(line->text(), QStringLiteral("1")) << "typed";
    auto* unit = d.findChild<QLabel*>(QStringLiteral("ResTimeUnit"));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->text(), QStringLiteral("ms"));
    EXPECT_TRUE(unit->isVisible());
    // Label and field differ in height, so their top edges need only be within 12 pixels of each
    // other.
    EXPECT_LT(std::abs(unit->mapTo(&d, QPoint()).y() - d.EdResTime->mapTo(&d, QPoint()).y()), 12)
        << "beside its field";
}
