// The dialogs on the offscreen platform: the result dialog's wait, the
// open-port dialog's list, re-write settings and Ctrl+double-click, the scan
// window and the power-cycle notice.
#include "ConfErrDlg.h"
#include "Confirm1Dlg.h"
#include "EnumCom.h"
#include "Guage1Dlg.h"
#include "OpenCom1Dlg.h"
#include "PopformDlg.h"
#include "UpdownNumberEdit.h"
#include "WidgetTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class ListedPorts : public IComPortSource {
  public:
    std::vector<COMPPORT_NMAE> ports;
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        return std::make_unique<std::vector<COMPPORT_NMAE>>(ports);
    }
};

TOpenPortDialogSetup PortSetup(const std::vector<std::string>& entries, int selected) {
    TOpenPortDialogSetup s;
    s.caption = "シリアルポートのオープン";
    s.entries = entries;
    s.selected = selected;
    s.writeSpeeds = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
    return s;
}

struct Dialogs : ::testing::Test {
    Dialogs() { TestApp(); }
    ListedPorts ports;
};
} // namespace

TEST_F(Dialogs, TheResultDialogWaitEndsBy確認TheCloseBoxOrEscape) {
    const std::vector<std::pair<const char*, std::function<void(TConfirm1Dlg&)>>> ways = {
        {"確認", [](TConfirm1Dlg& d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); }},
        {"close box", [](TConfirm1Dlg& d) { d.close(); }},
        {"Escape", [](TConfirm1Dlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
    };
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
        QTimer::singleShot(0, &dlg, [&dlg, &ack = acknowledge] { ack(dlg); }); // clang 14 cannot capture a binding
        dlg.WaitForAcknowledge(); // returns only when the wait has ended
        EXPECT_FALSE(dlg.Waiting()) << name;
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
    EXPECT_EQ(r.entries[size_t(r.selected)], "COM10(c)");

    dlg.LBComPort->setCurrentRow(2);
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));

    // A device change lists the ports anew: nothing selected, the caption kept.
    ports.ports = {{"COM3", "USB Serial Port /dev/ttyUSB0"}};
    dlg.RefreshPortList();
    ASSERT_EQ(dlg.LBComPort->count(), 1);
    EXPECT_EQ(dlg.Result(true).selected, -1);
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));
    dlg.LBComPortClick();
    EXPECT_EQ(dlg.STComPort->text(), QStringLiteral("COM2(b)"));
}

TEST_F(Dialogs, ReWriteSettingsSwitchAutoCheckAndTheCaption) {
    TOpenCom1Dlg dlg(ports, {}, nullptr);
    TOpenPortDialogSetup s = PortSetup({"COM1(a)"}, 0);
    s.autoCheck = true;
    dlg.Fill(s);

    const auto answer = [&dlg](bool tick, bool confirm) {
        WhenModal<TConfErrDlg>([tick, confirm](TConfErrDlg* e) {
            e->CBReWrite->setChecked(tick);
            QTest::mouseClick(confirm ? e->OKBtn : e->CancelBtn, Qt::LeftButton);
        });
        dlg.MnBtErrClick();
    };

    answer(true, true);
    EXPECT_TRUE(dlg.RewriteMode());
    EXPECT_FALSE(dlg.CBAutoCheck->isChecked());
    EXPECT_FALSE(dlg.CBAutoCheck->isEnabled());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("シリアルポートのオープン［再書込みモード］"));
    EXPECT_TRUE(dlg.Result(true).rewriteMode);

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
    QWidget* list = dlg.LBComPort->viewport();
    const QPoint onItem = dlg.LBComPort->visualItemRect(dlg.LBComPort->item(0)).center();

    QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, onItem);
    EXPECT_FALSE(dlg.StaticText1->isVisible());
    EXPECT_TRUE(dlg.isVisible()) << "a double-click never closes the dialog";

    QTest::mouseDClick(list, Qt::LeftButton, Qt::ControlModifier, onItem);
    EXPECT_TRUE(dlg.StaticText1->isVisible());
    EXPECT_TRUE(dlg.CB_WrSpeed->isVisible());
    EXPECT_EQ(dlg.CB_WrSpeed->currentText(), QStringLiteral("19.2kbps"));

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
    EXPECT_TRUE(scan.Button1->isHidden());
    EXPECT_TRUE(scan.Panel2->isHidden());
    EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("------- Check ZK4 R/W ----------"));
    scan.SetText("Check PORT:3 19.2kbps");
    EXPECT_EQ(scan.Label1->text(), QStringLiteral("Check PORT:3 19.2kbps"));
    scan.close(); // a scan cannot be cancelled
    EXPECT_TRUE(scan.isVisible());
    scan.SetStatusText("");
    scan.Close();
    EXPECT_FALSE(scan.isVisible());
    EXPECT_TRUE(main.statusBar()->currentMessage().isEmpty());
}

TEST_F(Dialogs, ThePowerCycleNoticeStaysOnTopAndReturnsWhenClosed) {
    for (bool byOk : {true, false}) {
        TPopformDlg notice(nullptr);
        EXPECT_TRUE(notice.windowFlags() & Qt::WindowStaysOnTopHint);
        WhenModal<TPopformDlg>([byOk](TPopformDlg* d) {
            EXPECT_EQ(d->Label1->text(), QStringLiteral("R/Wの電源を入れ直してください。"));
            if (byOk)
                QTest::mouseClick(d->OKBtn, Qt::LeftButton);
            else
                d->close();
        });
        notice.Show("電源再投入", "R/Wの電源を入れ直してください。", "電源再投入後OKを押してください。");
        EXPECT_EQ(notice.windowTitle(), QStringLiteral("電源再投入"));
        EXPECT_FALSE(notice.isVisible());
    }
}

TEST_F(Dialogs, TheNumericEditTakesAnyNumberTyped) {
    TUpdownNumberEdit edit;
    edit.show();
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
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(edit.Value(), 7) << "letters are not taken";
    edit.stepBy(3);
    EXPECT_DOUBLE_EQ(edit.Value(), 10);

    TUpdownNumberEdit freq;
    freq.SetFigure(2);
    freq.SetFixed(true);
    freq.SetValue(1356.0f / 100.0f);
    EXPECT_EQ(freq.text(), QStringLiteral("13.56"));
}
