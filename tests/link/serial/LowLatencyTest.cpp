// The low-latency request of the termios backend: what it does with each
// answer a serial driver can give (a driver played by an injected ioctl on a
// descriptor that is no terminal), and that a pseudo-terminal is left alone
// without a single driver call.
#include "FlashWrRXCont.h"
#include "OsClock.h"
#include "PosixLowLatency.h"
#include "PosixSerialBackend.h"
#include "PtyDevice.h"
#include "Recorders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A serial driver's answers to TIOCGSERIAL / TIOCSSERIAL.
struct FakeDriver {
    serial_struct state{};
    int getError = 0;      // TIOCGSERIAL's answer
    int setError = 0;      // TIOCSSERIAL's answer
    bool keepsFlag = true; // whether a set flag reads back
    int gets = 0, sets = 0;
    serial_struct lastSet{};

    FakeDriver() {
        // What an FTDI adapter's driver reports, more or less.
        state.type = PORT_16550A;
        state.line = 0;
        state.xmit_fifo_size = 256;
        state.baud_base = 24000000;
        state.close_delay = 50;
        state.closing_wait = 3000;
        state.custom_divisor = 7;
        state.flags = ASYNC_SKIP_TEST;
    }

    SerialIoctl Ioctl() {
        return [this](int, unsigned long request, void* arg) {
            auto* s = static_cast<serial_struct*>(arg);
            if (request == TIOCGSERIAL) {
                ++gets;
                if (getError) return getError;
                *s = state;
                return 0;
            }
            if (request == TIOCSSERIAL) {
                ++sets;
                lastSet = *s;
                if (setError) return setError;
                state = *s;
                if (!keepsFlag) state.flags &= ~ASYNC_LOW_LATENCY;
                return 0;
            }
            return ENOTTY;
        };
    }
};

bool SameButFlags(const serial_struct& a, const serial_struct& b) {
    return a.type == b.type && a.line == b.line && a.port == b.port && a.irq == b.irq &&
           a.xmit_fifo_size == b.xmit_fifo_size && a.baud_base == b.baud_base && a.close_delay == b.close_delay &&
           a.closing_wait == b.closing_wait && a.custom_divisor == b.custom_divisor && a.io_type == b.io_type;
}

// A descriptor of a character device that is no terminal: the request goes
// to the injected driver.
struct NotAPty {
    int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ~NotAPty() { ::close(fd); }
};

} // namespace

TEST(LowLatency, EachAnswerOfTheDriver) {
    struct Case {
        const char* what;
        int getError, setError;
        bool alreadySet, keepsFlag;
        TLowLatency::Kind kind;
        int sets; // TIOCSSERIAL calls
        const char* line;
    };
    const Case cases[] = {
        {"sets the flag", 0, 0, false, true, TLowLatency::set, 1, "set"},
        {"set already (setserial, a udev rule)", 0, 0, true, true, TLowLatency::alreadySet, 0, "already set"},
        {"no serial settings (TIOCGSERIAL refused)", ENOTTY, 0, false, true, TLowLatency::refused, 0,
         "refused by the driver (Inappropriate ioctl for device)"},
        {"a flag the driver takes from no ordinary user", 0, EPERM, false, true, TLowLatency::refused, 1,
         "refused by the driver (Operation not permitted)"},
        {"a driver without the request", 0, EINVAL, false, true, TLowLatency::refused, 1,
         "refused by the driver (Invalid argument)"},
        {"answers yes and keeps nothing", 0, 0, false, false, TLowLatency::notKept, 1,
         "not kept by the driver (it answered yes, the flag reads back clear)"},
    };
    NotAPty port;
    ASSERT_GE(port.fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriver driver;
        driver.getError = c.getError;
        driver.setError = c.setError;
        driver.keepsFlag = c.keepsFlag;
        if (c.alreadySet) driver.state.flags |= ASYNC_LOW_LATENCY;
        const serial_struct before = driver.state;

        const TLowLatency r = AskLowLatency(port.fd, driver.Ioctl());
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(driver.sets, c.sets);
        EXPECT_EQ(LowLatencyLine("/dev/ttyUSB0", r), std::string("Low latency (ASYNC_LOW_LATENCY) on /dev/ttyUSB0: ") + c.line);
        if (c.sets) {
            // Only the flag changes in what goes back: an ordinary user's
            // request that touches anything else is refused (EPERM).
            EXPECT_TRUE(SameButFlags(driver.lastSet, before));
            EXPECT_EQ(driver.lastSet.flags, before.flags | ASYNC_LOW_LATENCY);
        }

        // Closing gives back only what this open set.
        GiveBackLowLatency(port.fd, r, driver.Ioctl());
        EXPECT_EQ(driver.sets, c.kind == TLowLatency::set ? 2 : c.sets);
        if (c.getError == 0 && c.setError == 0) {
            EXPECT_EQ(driver.state.flags, before.flags);
            EXPECT_TRUE(SameButFlags(driver.state, before));
        }
    }
}

TEST(LowLatency, APseudoTerminalIsKnownByItsDevice) {
    PtyDevice device;
    ASSERT_TRUE(device.Ok());
    const int slave = ::open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    EXPECT_TRUE(IsPseudoTerminal(slave));
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    EXPECT_TRUE(IsPseudoTerminal(master));
    NotAPty null;
    EXPECT_FALSE(IsPseudoTerminal(null.fd));
    ::close(master);
    ::close(slave);
}

// On a pseudo-terminal the driver is not asked at all, and the debug line
// says so once, however often the run reopens the port; without --debug it
// is heard by the log file only.
TEST(LowLatency, APseudoTerminalIsLeftAloneAndSaidOnce) {
    PtyDevice device;
    ASSERT_TRUE(device.Ok());
    FakeDriver driver;
    OsClock clock;
    RecordingLogPane pane;
    struct Tap : ILogTap {
        std::vector<std::string> lines;
        void Line(const std::string& text) override { lines.push_back(text); }
    } tap;
    TFlashWrRXCont c(clock,
                     std::make_unique<PosixSerialBackend>(
                         &clock, [&](const std::string&) { return device.SlavePath(); }, driver.Ioctl()),
                     &pane, nullptr, TProgSettings{});
    c.LogTap = &tap;
    const std::string line =
        "Low latency (ASYNC_LOW_LATENCY) on " + device.SlavePath() + ": left alone (a pseudo-terminal)";

    ASSERT_TRUE(c.OpenPort(4));
    EXPECT_TRUE(pane.lines.empty()) << "a debug line";
    EXPECT_EQ(tap.lines, std::vector<std::string>{line});

    c.fDispDebugInfo = true;
    c.ClosePort();
    ASSERT_TRUE(c.OpenPort(4));
    c.ClosePort();
    EXPECT_TRUE(pane.lines.empty()) << "said once";
    EXPECT_EQ(driver.gets + driver.sets, 0) << "not even asked";

    // A fresh run over the same device says it with --debug.
    TFlashWrRXCont debug(clock,
                         std::make_unique<PosixSerialBackend>(
                             &clock, [&](const std::string&) { return device.SlavePath(); }, driver.Ioctl()),
                         &pane, nullptr, TProgSettings{});
    debug.fDispDebugInfo = true;
    ASSERT_TRUE(debug.OpenPort(4));
    EXPECT_EQ(pane.lines, std::vector<std::string>{line});
    EXPECT_EQ(driver.gets + driver.sets, 0);
}
