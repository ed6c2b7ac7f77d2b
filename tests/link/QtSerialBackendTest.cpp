// The QSerialPort backend against a real pseudo-terminal.
#include "FlashWrRXCont.h"
#include "QtClock.h"
#include "QtSerialBackend.h"
#include "Recorders.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
};

int argc = 1;
char arg0[] = "link_qt_tests";
char* argv[] = {arg0, nullptr};
QCoreApplication& App() {
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

TEST(QtSerialBackend, ExchangesBytesOverAPseudoTerminal) {
    App();
    Pty pty;
    QtClock clock;
    RecordingLogPane pane;
    TProgSettings s;
    auto backend = std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) {
        return QString::fromStdString(pty.slave);
    });
    TFlashWrRXCont c(clock, std::move(backend), &pane, nullptr, s);
    ASSERT_TRUE(c.OpenPort(1)); // RTS/DTR fail on a pseudo-terminal: still open

    termios t{};
    ASSERT_EQ(tcgetattr(pty.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));

    const uint8_t all[] = {0x00, 0x03, 0x0D, 0x11, 0x13, 0xFF};
    EXPECT_EQ(c.SendBytes(all, 6, true), 6);
    uint8_t got[6] = {};
    size_t n = 0;
    for (int i = 0; i < 100 && n < 6; ++i) {
        ssize_t r = read(pty.master, got + n, 6 - n);
        if (r > 0) n += size_t(r);
    }
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(0, memcmp(got, all, 6));

    ASSERT_EQ(write(pty.master, all, 6), 6);
    EXPECT_TRUE(c.WaitForBytes(6, 1000));
    for (uint8_t b : all) EXPECT_EQ(c.RxReadByte(), b);

    c.ApplyBitRate(115200);
    ASSERT_EQ(tcgetattr(pty.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
}

TEST(QtSerialBackend, VanishedPseudoTerminalIsReportedOnce) {
    App();
    auto pty = std::make_unique<Pty>();
    QtClock clock;
    RecordingLogPane pane;
    const std::string path = pty->slave;
    TFlashWrRXCont c(clock, std::make_unique<QtSerialBackend>(&clock, [&](const std::string&) {
        return QString::fromStdString(path);
    }), &pane, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1));
    pty.reset(); // the device side goes away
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
