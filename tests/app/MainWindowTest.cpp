// The main window on the offscreen platform: its commands, log, menus,
// caption, start-up and dropped files.
#include "CGauge.h"
#include "AboutBox.h"
#include "Confirm1Dlg.h"
#include "OpenCom1Dlg.h"
#include "PortLock.h"
#include "ImageFile.h"
#include "RXProgAppForm.h"
#include "Recorders.h"
#include "SoundPlayer.h"
#include "Startup.h"
#include "WidgetTestSupport.h"
#ifndef _WIN32
#include "PseudoTerminal.h"
#endif

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {
using Lines = std::vector<std::string>;

// The open-port dialog as a person who presses Open (with the list as
// offered, or emptied).
class AnsweringPortDialog : public IOpenPortDialog {
  public:
    // When set, the result still says Open but carries no port entries, which lets a test reach
    // the not-found start-up without touching any port.
    bool emptyList = false;
    // A copy of the last setup the window offered, kept so that a test can check what the dialog
    // was given, such as its caption.
    TOpenPortDialogSetup offered;
    int runs = 0;
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override {
        ++runs;
        offered = setup;
        TOpenPortDialogResult r;
        r.open = true;
        if (!emptyList) {
            r.entries = setup.entries;
            r.selected = setup.selected;
        }
        return r;
    }
};

// The open-port dialog as a person who chooses COM5 and presses Open.
class ChoosingCom5 : public IOpenPortDialog {
  public:
    // The prefix includes the parenthesis, so an entry for COM50 does not match; rfind with
    // position 0 is a plain starts-with test. Without a COM5 entry the selection keeps its
    // default, and with several the last one wins.
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override {
        TOpenPortDialogResult r;
        r.open = true;
        r.entries = setup.entries;
        for (size_t i = 0; i < r.entries.size(); ++i)
            if (r.entries[i].rfind("COM5(", 0) == 0) r.selected = int(i);
        return r;
    }
};

// A device path that names nothing: every open of it fails.
const char* const kNoSuchPort = "/dev/zk4-no-such-port";

// An S3 record with its checksum: the one's complement of the byte sum of
// count, address and data.
std::string S3(uint32_t address, const std::vector<uint8_t>& data) {
    // The count byte covers the four address bytes, the data and the checksum, so three data bytes
    // give 8. It is a single byte, which limits a record to 250 data bytes (4 + 250 + 1 = 255).
    std::vector<uint8_t> bytes{uint8_t(4 + data.size() + 1), uint8_t(address >> 24), uint8_t(address >> 16),
                               uint8_t(address >> 8), uint8_t(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // Only the low byte of the sum counts. For address 0xFFFC0000 with data 11 22 33 the bytes 08
    // FF FC 00 00 11 22 33 add up to 0x269; the complement of 0x69 is 0x96, so the line reads
    // S308FFFC000011223396.
    bytes.push_back(uint8_t(~sum));
    std::string line = "S3";
    // Room for two hex digits and the terminating zero that snprintf writes for each byte.
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line;
}

// Returns the path so that a call can stand where the file name is wanted. The file is closed when
// the function returns, so its content is complete before the window reads it. A failed open marks
// the test as failed but does not stop it.
QString WriteFile(const QString& path, const std::string& text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.data(), qint64(text.size()));
    return path;
}

// GoogleTest builds a new fixture for each test, so the recorders start empty and the lock folder
// is fresh. The application object is obtained in the constructor because no widget may be created
// before it. The windows are locals of the test bodies and go before the members whose addresses
// they hold.
struct MainWindow : ::testing::Test {
    MainWindow() { TestApp(); }

    // The options take the address of the fixture's recorders and the present value of configPath,
    // so a test that wants another settings file has to assign configPath before it calls this.
    std::unique_ptr<TRXProgAppForm> Make(bool startup = false, bool maintenance = false) {
        TAppOptions o;
        o.startupConnection = startup;
        o.maintenance = maintenance;
        o.messages = &boxes;
        o.openPortDialog = &dialog;
        o.configPath = configPath;
        o.portLockFolder = LockFolder();
        return std::make_unique<TRXProgAppForm>(o);
    }

    // Options whose port dialog chooses COM5, which stands for `port`; the
    // messages go to `messages`.
    TAppOptions Com5Options(IMessageBoxes& messages, const std::string& port) {
        // startupConnection keeps its default here, and the tests that use these options expect
        // the first show to start connecting. The window keeps using `messages`, so that object
        // must outlive it.
        TAppOptions o;
        o.messages = &messages;
        o.openPortDialog = &com5;
        o.configPath = configPath;
        o.portLockFolder = LockFolder();
        o.portMap = {{"COM5", port}};
        return o;
    }

    // Shortcuts fire only in the active window, so tests that press keys or need a finished layout
    // come through here. A failed ASSERT leaves only this helper; the calling test goes on.
    static void ShowActive(QWidget& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    static Lines ToStd(TRXProgAppForm& w) {
        Lines out;
        for (const QString& l : w.LogPane().Lines()) out.push_back(l.toStdString());
        return out;
    }

    // Qt sends a drop only to a target that accepted the drag, so the enter event goes first and
    // must be accepted. sendEvent delivers directly, which lets the mime data live on the stack
    // and lets callers check the log and the image as soon as this returns.
    void Drop(QWidget& target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
    }

    // The ports' locks of this test alone: a run or a test elsewhere on the
    // machine that holds the same device's lock does not change its path.
    std::string LockFolder() const { return locks.path().toStdString(); }

    RecordingMessages boxes;
    AnsweringPortDialog dialog;
    ChoosingCom5 com5;
    // The settings file beside the built program; tests about settings replace it before they make
    // their window.
    QString configPath = QStringLiteral(ZK4_BINARY_DIR "/bin/zk4update.ini");
    // The folder and the lock files in it are removed together with the fixture.
    QTemporaryDir locks;
};
} // namespace

TEST_F(MainWindow, TheThreeUpdateCommandsReachOneHandlerAndF4ClearsTheLog) {
    auto w = Make();
    ShowActive(*w);
    // With this text set the update handler stops at an error box instead of starting an update,
    // so the number of recorded errors counts how often the handler ran, and no device is needed.
    w->Cont()->ConnectErrorText = NotFoundText;

    QTest::keyClick(w.get(), Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_F9);
    QTest::mouseClick(w->ToolBar1->widgetForAction(w->TB_Write), Qt::LeftButton);
    EXPECT_EQ(boxes.errors, Lines(3, NotFoundText)) << "each one shows the connection error";

    w->AddLog("a line", true);
    QTest::keyClick(w.get(), Qt::Key_F4);
    // The log's own line list and the text widget that shows it are separate, so both are checked
    // for being empty.
    EXPECT_EQ(w->LogPane().LineCount(), 0);
    EXPECT_TRUE(w->SPTMemo->toPlainText().isEmpty());

    // After a failed update only the pop-up's 書込 (F9) still runs the handler.
    w->SetUpdateCommandsEnabled(false);
    // The count stays at 3 through Ctrl+U and the tool button, which are disabled now, and F9 then
    // raises it to 4.
    QTest::keyClick(w.get(), Qt::Key_U, Qt::ControlModifier);
    QTest::mouseClick(w->ToolBar1->widgetForAction(w->TB_Write), Qt::LeftButton);
    EXPECT_EQ(boxes.errors.size(), 3u);
    QTest::keyClick(w.get(), Qt::Key_F9);
    EXPECT_EQ(boxes.errors.size(), 4u);

    // While an update runs the window takes no command at all.
    w->SetMainWindowEnabled(false);
    QTest::keyClick(w.get(), Qt::Key_F9);
    // Enabling the update commands must not get round the disabled window: the click that follows
    // leaves the count at 4, and only enabling the window again lets the next one make it 5.
    w->SetUpdateCommandsEnabled(true);
    QTest::mouseClick(w->ToolBar1->widgetForAction(w->TB_Write), Qt::LeftButton);
    EXPECT_EQ(boxes.errors.size(), 4u);
    EXPECT_TRUE(w->STTitle->isEnabled()) << "the window's texts stay readable meanwhile";
    w->SetMainWindowEnabled(true);
    QTest::mouseClick(w->ToolBar1->widgetForAction(w->TB_Write), Qt::LeftButton);
    EXPECT_EQ(boxes.errors.size(), 5u);
}

TEST_F(MainWindow, TheVersionBoxShowsTheBuildsVersion) {
    auto w = Make();
    EXPECT_EQ(w->AboutBox->Version->text(), QStringLiteral("ZK4Update   Version " ZK4_VERSION));
    EXPECT_FALSE(TAboutBox::GetProductVersion().isEmpty());
}

// Qt's sample cache deadlocks at exit while it still decodes a sound: this
// test's process must end right after the player goes.
TEST_F(MainWindow, PlayingTheSoundsHoldsUpNeitherTheWindowNorTheExit) {
    auto w = Make();
    // The three calls follow one another without waiting for a sound to end, and each must still
    // be counted under its own sound.
    w->Sounds()->Play(TSound::Ring);
    w->Sounds()->Play(TSound::Alarm);
    w->Sounds()->Play(TSound::Ring);
    EXPECT_EQ(w->Sounds()->PlayCount(TSound::Ring), 2);
    EXPECT_EQ(w->Sounds()->PlayCount(TSound::Alarm), 1);
    w->close();
    // Closing the window destroys the player, so the play counts have to be read before the close.
    EXPECT_EQ(w->Sounds(), nullptr);
}

TEST_F(MainWindow, TheResultSoundsAreEmbeddedWaveFiles) {
    for (const char* name : {":/sounds/Sound_ring5.wav", ":/sounds/Sound_alarm1.wav"}) {
        QFile f(QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // A wave file begins with RIFF, then four bytes of size that are skipped here, then WAVE
        // and the first chunk's name, which together fill bytes 8 to 15. The size check after it
        // rules out a file that is little more than a header.
        const QByteArray head = f.read(16);
        EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 8) == "WAVEfmt ") << name;
        EXPECT_GT(f.size(), 4000) << name;
    }
}

TEST_F(MainWindow, AddLogShowsDebugLinesOnlyWhenAskedAndClearsAFullPane) {
    auto w = Make();
    w->AddLog("debug", false);
    EXPECT_EQ(w->LogPane().LineCount(), 0);
    w->AddLog("forced", true);
    w->AddLog("", true);
    EXPECT_EQ(ToStd(*w), (Lines{"forced", ""})) << "an empty line is a line";

    // The two forced lines are in the pane already, so the debug line that is now let through
    // makes three; the one refused earlier does not come back.
    w->State().Loose.fDispDebugInfo = 1;
    w->AddLog("debug", false);
    EXPECT_EQ(w->LogPane().LineCount(), 3);

    while (w->LogPane().LineCount() < 999) w->AddLog("x", true);
    // The pane may hold 1000 lines: the thousandth is added to the 999 before it, and only the
    // line after that finds the pane full, clears it and stands alone.
    w->AddLog("thousandth", true);
    EXPECT_EQ(w->LogPane().LineCount(), 1000);
    w->AddLog("next", true);
    EXPECT_EQ(ToStd(*w), Lines{"next"});
}

TEST_F(MainWindow, MaintenanceMenusAreHiddenUnlessAskedForOnTheCommandLine) {
    const auto visibleTopMenus = [](TRXProgAppForm& w) {
        QStringList titles;
        for (QAction* a : w.menuBar()->actions())
            if (a->isVisible()) titles << a->text();
        return titles;
    };
    auto plain = Make();
    EXPECT_EQ(visibleTopMenus(*plain), (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("ファーム(&E)"),
                                                    QStringLiteral("ヘルプ(&H)")}));
    // This window is not shown, so isVisible would be false for its widgets in any case; isHidden
    // tells whether the widget itself was hidden explicitly.
    EXPECT_TRUE(plain->STAddr->isHidden());
    EXPECT_EQ(plain->CGauge1->Progress(), 0);

    auto maintenance = Make(false, true);
    EXPECT_TRUE(maintenance->MnCmd->menuAction()->isVisible());
    EXPECT_TRUE(maintenance->MnConfig->menuAction()->isVisible());
    // The three ordinary menus and the two maintenance menus checked above.
    EXPECT_EQ(visibleTopMenus(*maintenance).size(), 5);
}

TEST_F(MainWindow, FirstShowCompletesTheCaptionOnceAndANotFoundStartDisablesTheUpdate) {
    dialog.emptyList = true;
    auto w = Make(true);
    // The spy has to exist before the window shows, or a signal sent early would be missed.
    QSignalSpy started(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    ASSERT_TRUE(started.wait(5000));
    const QString caption = QStringLiteral("ZK4 ファームウェアアップデート(E) for ZK4X-M515V7");
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_EQ(dialog.offered.caption, "シリアルポートのオープン");

    // A second show must neither complete the caption again nor repeat the connection. The short
    // wait gives a start-up queued by mistake the time to run and be noticed.
    w->hide();
    w->show();
    QTest::qWait(50);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_EQ(dialog.runs, 1);

    EXPECT_FALSE(w->TB_Write->isEnabled());
    EXPECT_FALSE(w->N2->isEnabled());
    EXPECT_TRUE(w->MnProgram->isEnabled());
    EXPECT_EQ(ToStd(*w), (Lines{NotFoundText, "R/Wの接続を確認してください。",
                                "［ファイル］→［R/Wに再接続...］で、ポートを選び直して接続し直せます。"}));
    EXPECT_TRUE(w->MnReconnect->isEnabled());
}

TEST_F(MainWindow, CancellingThePortDialogEndsTheProgram) {
    // No openPortDialog is set, so the program's real dialog comes up and its own Cancel button
    // can be pressed.
    TAppOptions o;
    o.messages = &boxes;
    o.configPath = configPath;
    o.portLockFolder = LockFolder();
    // The mapping puts COM5 into the offered list. The path need not exist, because the dialog is
    // cancelled before a port is chosen.
    o.portMap = {{"COM5", "/dev/null-port"}};
    auto w = std::make_unique<TRXProgAppForm>(o);
    // Arranged before the window shows: the dialog runs a modal loop of its own, so the click has
    // to come from inside that loop.
    WhenModal<TOpenCom1Dlg>([](TOpenCom1Dlg* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("シリアルポートのオープン"));
        EXPECT_FALSE(d->LBComPort->findItems(QStringLiteral("COM5("), Qt::MatchStartsWith).isEmpty());
        QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
    });
    QSignalSpy started(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    ASSERT_TRUE(WaitUntil([&w] { return !w->isVisible(); }, 5000));
    EXPECT_EQ(w->Cont(), nullptr) << "closing frees the controller";
    // A cancelled start-up does not count as finished, so the signal must stay away.
    EXPECT_EQ(started.count(), 0);
}

TEST_F(MainWindow, ADropLoadsTheFirstFileByItsFullPath) {
    QTemporaryDir tmp;
    // Both files fill the same address with different bytes, so the image buffer tells which of
    // them was loaded. Address 0xFFFC0000 lands at offset 0 of the buffer, which puts 0x11 at
    // index 0 and 0x33 at index 2.
    const QString first = WriteFile(tmp.filePath("first.mot"), S3(0xFFFC0000u, {0x11, 0x22, 0x33}) + "\n");
    const QString second = WriteFile(tmp.filePath("second.mot"), S3(0xFFFC0000u, {0x44, 0x55, 0x66}) + "\n");
    auto w = Make();
    Drop(*w, {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    EXPECT_EQ(w->DroppedFileName(), first);
    EXPECT_EQ(ToStd(*w), Lines{"OK: Read ROM Data"});
    EXPECT_EQ(w->Cont()->ImageBuffer[0], 0x11);
    EXPECT_EQ(w->Cont()->ImageBuffer[2], 0x33);

    // A path longer than 255 characters is taken whole.
    QString deep = tmp.path();
    while (deep.size() < 300) deep += QStringLiteral("/a_rather_long_folder_name_for_the_firmware");
    ASSERT_TRUE(QDir().mkpath(deep));
    // The extension is in capitals on purpose: it must be recognised like the small letters of the
    // first drop. The different byte 0x77 proves that this file replaced the image loaded before.
    const QString far = WriteFile(deep + QStringLiteral("/far.MOT"), S3(0xFFFC0000u, {0x77}) + "\n");
    Drop(*w, {QUrl::fromLocalFile(far)});
    EXPECT_EQ(w->DroppedFileName(), far);
    EXPECT_EQ(w->Cont()->ImageBuffer[0], 0x77);
}

TEST_F(MainWindow, AFileThatDoesNotLoadIsReportedAndTheWindowStaysUsable) {
    // The bad record's checksum is right: 01 + 10 + 00 + 00 + 55 is 0x66, whose two's complement
    // is 0x9A. The load therefore fails because of the address and not because of a damaged line.
    QTemporaryDir tmp;
    // A data record at offset 0x1000 without a segment lies outside the image.
    const QString bad = WriteFile(tmp.filePath("bad.hex"), ":01100000559A\n:00000001FF\n");
    auto w = Make();
    Drop(*w, {QUrl::fromLocalFile(bad)});
    EXPECT_EQ(ToStd(*w), Lines{"NG: Read ROM Data"});
    EXPECT_EQ(boxes.shown, Lines{OutOfRangeMessage});
    EXPECT_FALSE(w->Cont()->ImageLoaded);

    const QString missing = tmp.filePath("gone.mot");
    Drop(*w, {QUrl::fromLocalFile(missing)});
    // The list still holds the out-of-range message of the first drop, so the missing file adds
    // the second entry.
    EXPECT_EQ(boxes.shown.size(), 2u) << "the read error is shown";
    EXPECT_TRUE(w->centralWidget()->isEnabled());
    EXPECT_FALSE(w->Busy());
}

TEST_F(MainWindow, ASettingsFileProblemIsShownNamingTheFileAndTheKey) {
    QTemporaryDir tmp;
    configPath = WriteFile(tmp.filePath("site.ini"),
                           "[Device]\nGuardCode=12345\nIdCodeA=ZK4-DEMO-IDCODEA\nIdCodeB=ZK4-DEMO-IDCODEB\n");
    auto w = Make(false);
    QSignalSpy shown(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    ASSERT_TRUE(WaitUntil([this] { return !boxes.errors.empty(); }, 5000));
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_NE(boxes.errors[0].find(configPath.toStdString()), std::string::npos) << boxes.errors[0];
    EXPECT_NE(boxes.errors[0].find("GuardCode"), std::string::npos);
    // A value that is reported as a problem is not kept in part; the setting stays empty.
    EXPECT_TRUE(w->Cont()->Deployment.GuardCode.empty());

    configPath = tmp.filePath("absent.ini");
    // This window is not shown: the settings are read while it is constructed, so the problem text
    // is available at once, and only the message box waits for the show.
    auto absent = Make(false);
    EXPECT_NE(absent->DeploymentProblems().indexOf(configPath), -1) << absent->DeploymentProblems().toStdString();
}

TEST_F(MainWindow, JapaneseTextsHaveGlyphsInTheirFonts) {
    auto w = Make();
    TConfirm1Dlg result(w.get());
    const QString text = QStringLiteral("ファームウェアアップデート書込確認");
    for (const QFont& font : {w->STTitle->font(), w->SPTMemo->font(), result.Label1->font(), result.Label2->font()}) {
        // The raw font is the face Qt picks for Japanese text from the requested font. Glyph index
        // 0 stands for a missing character, drawn as an empty box, so a zero in the loop below
        // means the text would be unreadable on this machine.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
        ASSERT_TRUE(raw.isValid()) << font.family().toStdString();
        for (quint32 glyph : raw.glyphIndexesForString(text)) EXPECT_NE(glyph, 0u) << font.family().toStdString();
    }
}

// The log pane wraps what does not fit, so no line is cut at the right edge,
// and the step lines still line up their " : " (a full-width character is
// two half-width columns in the pane's fixed-pitch font).
TEST_F(MainWindow, TheLogShowsWholeLinesAndTheStepLinesStayAligned) {
    auto w = Make();
    ShowActive(*w);
    // Each label is padded to the same width: 書込設定 takes 8 half-width columns and 6 spaces, ID照合
    // takes 6 and 8, ベリファイ takes 10 and 4, so 14 columns stand before every " : ".
    const Lines steps = {"書込設定       : OK", "ID照合         : OK", "イレース       : OK", "ライト         : NG",
                         "ベリファイ     : OK"};
    for (const std::string& line : steps) w->AddLog(line, true);
    w->AddLog("ソフトを終了し、R/Wの電源を入れ直してください。", true);
    w->AddLog("再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。", true);
    // Lets the pane lay out the new lines; the block layouts and the scroll bar range read below
    // depend on it.
    QCoreApplication::processEvents();

    QPlainTextEdit* memo = w->SPTMemo;
    const int width = memo->viewport()->width();
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << "nothing lies beyond the right edge";
    // The long advice was added last, so it is the last block of the document.
    const QTextBlock advice = memo->document()->lastBlock();
    ASSERT_NE(advice.layout(), nullptr);
    EXPECT_GT(advice.layout()->lineCount(), 1) << "the long advice wraps";
    for (int i = 0; i < advice.layout()->lineCount(); ++i)
        EXPECT_LE(advice.layout()->lineAt(i).naturalTextWidth(), width);

    const QFontMetrics metrics(memo->font());
    // Measures in pixels with the pane's real font, so a fallback font whose full-width characters
    // are not exactly two columns wide would show up as a difference.
    const auto columnOfColon = [&metrics](const std::string& line) {
        const QString text = QString::fromStdString(line);
        return metrics.horizontalAdvance(text.left(text.indexOf(QStringLiteral(" : "))));
    };
    for (const std::string& line : steps) EXPECT_EQ(columnOfColon(line), columnOfColon(steps[0])) << line;
    // The pane was empty before the test, so blocks 0 to 4 are the five step lines.
    for (QTextBlock b = memo->document()->firstBlock(); b.blockNumber() < int(steps.size()); b = b.next())
        EXPECT_EQ(b.layout()->lineCount(), 1) << "a step line is never broken";
}

// The progress dialog stays up for the whole update: it leaves the step title
// and the gauge in view, wherever the main window stands.
TEST_F(MainWindow, TheProgressDialogLeavesTheStepTitleAndGaugeInView) {
    auto w = Make();
    ShowActive(*w);
    const QRect screen = w->screen()->availableGeometry();
    const QPoint places[] = {
        screen.center() - QPoint(w->frameGeometry().width() / 2, w->frameGeometry().height() / 2), // centred
        screen.topLeft(),                                                                          // room beside
        QPoint(screen.right() - w->frameGeometry().width(), screen.bottom() - w->frameGeometry().height()),
    };
    for (const QPoint& at : places) {
        w->move(at);
        // The move has to take effect before the dialog chooses its place and the global positions
        // are read.
        QCoreApplication::processEvents();
        TConfirm1Dlg result(w.get());
        // The areas to keep clear are given before Open, so that the dialog can take them into
        // account when it is placed.
        result.KeepClearOf(w.get(), {w->STTitle, w->Panel4});
        result.Open();
        // The dialog is a window of its own, so the title and the gauge are converted to screen
        // coordinates before they are compared with its frame.
        const QRect title(w->STTitle->mapToGlobal(QPoint(0, 0)), w->STTitle->size());
        const QRect gauge(w->Panel4->mapToGlobal(QPoint(0, 0)), w->Panel4->size());
        EXPECT_FALSE(result.frameGeometry().intersects(title)) << at.x() << "," << at.y();
        EXPECT_FALSE(result.frameGeometry().intersects(gauge)) << at.x() << "," << at.y();
        EXPECT_TRUE(screen.contains(result.frameGeometry())) << at.x() << "," << at.y();
        result.Close();
    }
}

// Closing the window while the start-up scan runs: the person is told at
// once that the program closes when the step ends, and the scan ends at its
// next attempt instead of trying all four bit rates.
TEST_F(MainWindow, ClosingDuringTheScanSaysSoAndEndsTheScanAtItsNextAttempt) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a silent port is a pseudo-terminal";
#else
    PseudoTerminal silent; // opens, and nothing answers
    ASSERT_GE(silent.master, 0);
    auto w = std::make_unique<TRXProgAppForm>(Com5Options(boxes, silent.slave));
    QSignalSpy started(w.get(), &TRXProgAppForm::startupFinished);

    // The scan window lives only as long as the scan: it is watched, not held.
    QPointer<QWidget> scan;
    bool closedDuringAttempt = false;
    bool noticeAtOnce = false;
    QTimer poll;
    // The scan runs inside the program's start-up, so the test looks in from a timer that fires
    // while the scan lets events through. The scan window is found by its object name, since the
    // main window hands out no pointer to it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("Guage1Dlg") && top->isVisible()) scan = top;
        // Closed during the first attempt's settle.
        auto* attempt = scan ? scan->findChild<QLabel*>(QStringLiteral("Label1")) : nullptr;
        // Until the scan window exists and names the port, the timer simply tries again 20 ms
        // later.
        if (!attempt || !attempt->text().startsWith(QStringLiteral("Check PORT:5"))) return;
        // Stopped before the close, so that the window is closed once and the checks run once.
        poll.stop();
        closedDuringAttempt = true;
        w->close();
        // Read straight after close returns, which proves that the notice does not wait for the
        // running attempt to end.
        noticeAtOnce = w->ClosingNotice->isVisible() && !w->ClosingNotice->text().isEmpty();
        auto* scanNotice = scan->findChild<QLabel*>(QStringLiteral("Notice"));
        EXPECT_TRUE(scanNotice && scanNotice->isVisible()) << "the scan window says it too";
        auto* cancel = scan->findChild<QPushButton*>(QStringLiteral("Button1"));
        EXPECT_TRUE(cancel && cancel->isVisible() && !cancel->isEnabled()) << "nothing left to cancel";
        EXPECT_TRUE(w->isVisible()) << "the close waits for the exchange";
    });
    poll.start(20);
    w->show();
    ASSERT_TRUE(WaitUntil([&] { return closedDuringAttempt && !w->isVisible(); }, 9000))
        << "closed during an attempt: " << closedDuringAttempt << "; boxes: " << testing::PrintToString(boxes.shown);
    EXPECT_TRUE(noticeAtOnce);
    EXPECT_EQ(w->ClosingNotice->text(), QStringLiteral("現在の処理が終わり次第、プログラムを終了します。"));
    EXPECT_EQ(boxes.shown, Lines{});
    EXPECT_EQ(ToStd(*w), Lines{}) << "no verdict about the reader/writer";
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(w->Cont(), nullptr) << "closed for good";
    // The watched pointer turns null by itself when the scan window is destroyed, so this tells a
    // destroyed window from one that was merely hidden.
    EXPECT_TRUE(scan.isNull()) << "the scan window went with the scan";
#endif
}

// A handler that ends in an exception (here the open-port dialog's) is
// reported and leaves none of its progress windows behind: a close asked for
// during the next exchange shows its notice without reaching the scan window
// that went with the exception.
static TRXProgAppForm* closedDuringCommand = nullptr;

TEST_F(MainWindow, AnExceptionOutOfTheStartUpLeavesNoProgressWindowBehind) {
    class ThrowingDialog : public IOpenPortDialog {
      public:
        TOpenPortDialogResult Run(const TOpenPortDialogSetup&) override { throw std::runtime_error("port list"); }
    } throwing;
    TAppOptions o;
    o.messages = &boxes;
    o.openPortDialog = &throwing;
    o.configPath = configPath;
    o.portLockFolder = LockFolder();
    auto w = std::make_unique<TRXProgAppForm>(o);
    w->show();
    ASSERT_TRUE(WaitUntil([this] { return !boxes.errors.empty(); }, 5000));
    EXPECT_EQ(boxes.errors, Lines{"port list"});
    // The exception must also release the busy state, or the command below could not run.
    ASSERT_TRUE(WaitUntil([&w] { return !w->Busy(); }));

    // The command's lambda captures nothing and reaches the window through this pointer. It is set
    // just before the command and cleared just after it, which is enough because the lambda has
    // run by the time RunCoreCommand returns.
    closedDuringCommand = w.get();
    w->RunCoreCommand("Clsoe1", "Clsoe", [](TMainWindowCore&) {
        closedDuringCommand->close();
        EXPECT_TRUE(closedDuringCommand->ClosingNotice->isVisible());
        EXPECT_TRUE(closedDuringCommand->isVisible()) << "the close waits for the exchange";
    });
    closedDuringCommand = nullptr;
    // The close asked for inside the command was put off; it takes effect once the command has
    // ended and events are handled again.
    ASSERT_TRUE(WaitUntil([&w] { return !w->isVisible(); }, 5000));
    EXPECT_EQ(w->Cont(), nullptr);
}

// The port is another run's: the scan says so once and leaves it alone. A
// close asked for while that message is up ends the program when the step
// ends, with no verdict about the reader/writer and no search for the
// interface board.
TEST_F(MainWindow, ClosingWhileAnotherRunOwnsThePortEndsWithoutAVerdict) {
    // This lock and the window's options map COM5 to the same device path and use the same lock
    // folder, so the two compete for one lock. The lock can be taken although the device does not
    // exist, so no port is needed.
    TPortLock other([](const std::string&) { return std::string(kNoSuchPort); }, "zk4update-cli", LockFolder());
    std::string holder;
    ASSERT_TRUE(other.Take("COM5", holder)) << other.LockFailure();

    TRXProgAppForm* window = nullptr;
    class ClosingOnMessage : public RecordingMessages {
      public:
        std::function<void()> onShow;
        void ShowMessage(const std::string& text) override {
            // The text is recorded before the callback runs, so the message is in the list even
            // though the callback closes the window. The callback runs inside the call and so
            // stands for a person acting while the box is still up.
            RecordingMessages::ShowMessage(text);
            if (onShow) onShow();
        }
    } messages;
    bool noticeAtOnce = false;
    // The message object has to exist before the window that uses it, so the lambda refers to a
    // pointer that is filled in once the window is made and before it is shown.
    messages.onShow = [&] {
        window->close();
        noticeAtOnce = window->ClosingNotice->isVisible() && window->isVisible();
    };
    auto w = std::make_unique<TRXProgAppForm>(Com5Options(messages, kNoSuchPort));
    window = w.get();
    QSignalSpy started(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    ASSERT_TRUE(WaitUntil([&w] { return !w->isVisible(); }, 9000)) << testing::PrintToString(messages.shown);
    ASSERT_EQ(messages.shown.size(), 1u) << testing::PrintToString(messages.shown);
    // The compared text stops before the process number, which differs from run to run.
    EXPECT_NE(messages.shown[0].find("は別の更新で使用中です（zk4update-cli, PID "), std::string::npos)
        << messages.shown[0];
    EXPECT_TRUE(noticeAtOnce);
    EXPECT_EQ(ToStd(*w), Lines{}) << "no verdict about the reader/writer";
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(w->Cont(), nullptr);
    // Giving up must not release or take over a lock that belongs to someone else.
    EXPECT_EQ(other.Held(), "COM5") << "the other run keeps its port";
}

// The status bar's closing notice keeps clear of the window's right edge.
TEST_F(MainWindow, TheStatusBarsNoticeKeepsClearOfTheWindowsEdge) {
    auto w = Make();
    ShowActive(*w);
    w->ClosingNotice->setText(QStringLiteral("現在の処理が終わり次第、プログラムを終了します。"));
    w->ClosingNotice->show();
    // Gives the status bar time to lay out the notice that has just been shown.
    QTest::qWait(20);
    const QRect notice = w->ClosingNotice->geometry();
    // contentsRect is relative to the label, so it is moved to the label's place in the status
    // bar. What is measured is the area for the text, without the label's own margins.
    const QRect text = w->ClosingNotice->contentsRect().translated(notice.topLeft());
    // QRect::right is the last column inside the rectangle, so in a bar 600 pixels wide the last
    // column is 599; the text must end at least StatusBarMargin columns before that.
    EXPECT_LE(text.right(), w->statusBar()->width() - 1 - TMainWindowControls::StatusBarMargin);
    const int drawn = QFontMetrics(w->ClosingNotice->font()).horizontalAdvance(w->ClosingNotice->text());
    EXPECT_GE(text.width(), drawn) << "the whole notice shows";
}

// A port that another update holds: after its message the window says to wait
// for that update (not to check the cables), and offers to connect again.
TEST_F(MainWindow, APortInUseSaysToWaitForTheOtherUpdate) {
    TPortLock other([](const std::string&) { return std::string(kNoSuchPort); }, "zk4update-cli", LockFolder());
    std::string holder;
    ASSERT_TRUE(other.Take("COM5", holder)) << other.LockFailure();
    auto w = std::make_unique<TRXProgAppForm>(Com5Options(boxes, kNoSuchPort));
    QSignalSpy started(w.get(), &TRXProgAppForm::startupFinished);
    w->show();
    // Nobody closes the window here, so the start-up does finish and sends its signal even though
    // the port could not be had.
    ASSERT_TRUE(started.wait(5000));
    EXPECT_EQ(boxes.shown.size(), 1u) << "told once";
    // The first two lines replace the not-found text and the advice to check the connection; the
    // last is the same offer to reconnect that a not-found start ends with.
    EXPECT_EQ(ToStd(*w), (Lines{"COM5 は別のアップデートで使用中です。",
                                "そのアップデートが終わってから、もう一度接続してください。",
                                "［ファイル］→［R/Wに再接続...］で、ポートを選び直して接続し直せます。"}));
    EXPECT_TRUE(w->MnReconnect->isEnabled());
}
