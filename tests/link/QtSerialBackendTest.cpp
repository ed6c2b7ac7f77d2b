// The QSerialPort backend against a real pseudo-terminal.
#include "EffectiveUser.h"
#include "FlashWrRXCont.h"
#include "PseudoTerminal.h"
#include "QtClock.h"
#include "QtSerialBackend.h"
#include "Recorders.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// QCoreApplication keeps a reference to argc and the argv pointer for as long as it lives, so
// these have static storage and are not locals of App.
int argc = 1;
char arg0[] = "link_qt_tests";
char* argv[] = {arg0, nullptr};
QCoreApplication& App() {
    // Built on the first call and shared by the later ones, since a process may hold only one
    // QCoreApplication. Tests that open a port through Qt call App() first.
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

TEST(QtSerialBackend, ExchangesBytesOverAPseudoTerminal) {
    App();
    PseudoTerminal pty;
    QtClock clock;
    RecordingLogPane pane;
    TProgSettings s;
    // The resolver ignores the COM name it is given, so whichever number OpenPort gets leads to
    // this terminal.
    auto backend = std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) {
        return QString::fromStdString(pty.slave);
    });
    TFlashWrRXCont c(clock, std::move(backend), &pane, nullptr, s);
    ASSERT_TRUE(c.OpenPort(1)); // RTS/DTR fail on a pseudo-terminal: still open

    // The settings read on the master are those of the pair, so this shows what the backend set on
    // the slave: 19200 straight after opening with default settings.
    termios t{};
    ASSERT_EQ(tcgetattr(pty.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));

    // Values a terminal in its usual mode would act on or change: 0x03 interrupts, 0x0D may become
    // a line feed, 0x11 and 0x13 are XON and XOFF. They arrive intact both ways only on a raw line
    // without software flow control.
    const uint8_t all[] = {0x00, 0x03, 0x0D, 0x11, 0x13, 0xFF};
    EXPECT_EQ(c.SendBytes(all, 6, true), 6);
    uint8_t got[6] = {};
    size_t n = 0;
    // One read may return only part of the six bytes, so pieces are added up at got + n. A read
    // that yields nothing uses up one of the 100 tries.
    for (int i = 0; i < 100 && n < 6; ++i) {
        ssize_t r = read(pty.master, got + n, 6 - n);
        if (r > 0) n += size_t(r);
    }
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(0, memcmp(got, all, 6));

    ASSERT_EQ(write(pty.master, all, 6), 6);
    EXPECT_TRUE(c.WaitForBytes(6, 1000));
    for (uint8_t b : all) EXPECT_EQ(c.RxReadByte(), b);

    // The rate changes on the open port, and the master must see it without a reopen.
    c.ApplyBitRate(115200);
    ASSERT_EQ(tcgetattr(pty.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
}

TEST(QtSerialBackend, VanishedPseudoTerminalIsReportedOnce) {
    App();
    auto pty = std::make_unique<PseudoTerminal>();
    QtClock clock;
    RecordingLogPane pane;
    // Copied out because the resolver refers to it and pty is null after the reset below.
    const std::string path = pty->slave;
    TFlashWrRXCont c(clock, std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) {
        return QString::fromStdString(path);
    }), &pane, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1));
    pty.reset(); // the device side goes away
    // The wait has to end with false, and noticing the loss has to close the port and leave
    // exactly one line in the pane.
    EXPECT_FALSE(c.WaitForBytes(1, 300));
    EXPECT_FALSE(c.CommX1.Connected());
    EXPECT_EQ(pane.lines.size(), 1u);
}

TEST(QtSerialBackend, MissingPortFailsToOpen) {
    App();
    QtClock clock;
    RecordingMessages boxes;
    TFlashWrRXCont c(clock, std::make_unique<QtSerialBackend>(&clock, [](const std::string&) {
        return QStringLiteral("/dev/zk4-no-such-port");
    }), nullptr, &boxes, TProgSettings{});
    EXPECT_FALSE(c.OpenPort(9));
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(QtSerialBackend, ReasonForAPortTheUserMayNotOpenNamesTheGroup) {
    const struct {
        int systemError;
        const char* group;  // the device's group, "" when unknown
        const char* remedy; // expected in the text; nullptr: no reason at all
    } rows[] = {
        {EACCES, "dialout", "sudo usermod -aG dialout $USER"},
        {EACCES, "", "sudo usermod -aG dialout $USER"},
        {EACCES, "uucp", "sudo usermod -aG uucp $USER"},
        {0, "dialout", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.systemError);
        const std::string reason = ReasonForOpenFailure(row.systemError, "/dev/ttyUSB0", row.group);
        if (!row.remedy) {
            EXPECT_EQ(reason, "");
            continue;
        }
        // rfind with position 0 can match only at the start, so this is a "begins with" check.
        EXPECT_EQ(reason.rfind("/dev/ttyUSB0 を開く権限がありません (Permission denied)。", 0), 0u) << reason;
        EXPECT_NE(reason.find(row.remedy), std::string::npos) << reason;
        EXPECT_NE(reason.find("ログインし直す"), std::string::npos) << reason;
    }
}

TEST(QtSerialBackend, PortTheUserMayNotOpenGetsTheReasonInTheMessage) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir makes its folder for the owner alone. Others need to pass through it, or the
    // lookup would stop at the folder and not at the file's own mode.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const std::string device = QFile::encodeName(dir.filePath(QStringLiteral("ttyZK4-no-rights"))).toStdString();
    {
        QFile f(QString::fromStdString(device));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A device of the dialout group for root's tests (run as nobody); one
    // with no rights at all for anyone else's.
    const bool root = geteuid() == 0;
    const group* dialout = getgrnam("dialout");
    if (root && dialout) {
        ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    }
    // With 0660 a user who is neither root nor in the file's group is refused; 0000 refuses even
    // the owner, which is what an ordinary user is here.
    ASSERT_EQ(chmod(device.c_str(), root ? 0660 : 0000), 0);

    QtClock clock;
    RecordingMessages boxes;
    TFlashWrRXCont c(clock, std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) {
        return QString::fromStdString(device);
    }), nullptr, &boxes, TProgSettings{});
    {
        // Root passes permission checks, so the refusal can only be seen under another effective
        // user. The object lasts for this block alone, around the open.
        std::unique_ptr<EffectiveUser> nobody;
        if (root) {
            nobody = std::make_unique<EffectiveUser>(65534);
            ASSERT_TRUE(nobody->ok());
        }
        EXPECT_FALSE(c.OpenPort(33));
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& text = boxes.shown[0];
    const std::string expectedStart =
        "COM33がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。\n\n" + device;
    EXPECT_EQ(text.rfind(expectedStart + " を開く権限がありません", 0), 0u) << text;
    EXPECT_NE(text.find("usermod -aG dialout"), std::string::npos) << text;
}
