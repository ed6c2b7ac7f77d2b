/*
 * Sets one flag in a serial driver's settings by reading them, adding the bit, writing them back
 * and reading again to confirm. The TLowLatency result links the steps: it must be kept while the
 * port is open and passed to GiveBackLowLatency before the descriptor closes. LowLatencyLine turns
 * the same result into text. Outside Linux no driver call is made and the kind stays unsupported.
 */
#include "PosixLowLatency.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>

#ifdef __linux__
#include <linux/major.h>
#include <linux/serial.h>
#include <sys/sysmacros.h>
#endif

SerialIoctl SystemSerialIoctl() {
    // Folds the -1 and errno of ioctl into one return value, so the callers below never read
    // errno.
    return [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg) == 0 ? 0 : errno; };
}

bool IsPseudoTerminal(int fd) {
#ifdef __linux__
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    // Masters start at major 128 and slaves at 136, with 8 majors each, so the single range 128 to
    // 143 covers both sides.
    const unsigned unix98First = UNIX98_PTY_MASTER_MAJOR, unix98Last = UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT - 1;
    if (m >= unix98First && m <= unix98Last) return true;
    if (m == PTY_MASTER_MAJOR || m == PTY_SLAVE_MAJOR) return true;
    return m == TTYAUX_MAJOR && minor(st.st_rdev) == 2; // /dev/ptmx
#else
    (void)fd;
    return false;
#endif
}

TLowLatency AskLowLatency(int fd, const SerialIoctl& ioctl) {
    TLowLatency r;
#ifdef __linux__
    if (IsPseudoTerminal(fd)) {
        r.kind = TLowLatency::leftAlone;
        return r;
    }
    const auto refused = [&r](int e) {
        r.kind = TLowLatency::refused;
        r.error = e;
        return r;
    };
    serial_struct ss{};
    if (const int e = ioctl(fd, TIOCGSERIAL, &ss); e != 0) return refused(e);
    if (ss.flags & ASYNC_LOW_LATENCY) {
        r.kind = TLowLatency::alreadySet;
        return r;
    }
    // Everything else goes back as the driver gave it: an ordinary user may
    // change the flag alone.
    ss.flags |= ASYNC_LOW_LATENCY;
    if (const int e = ioctl(fd, TIOCSSERIAL, &ss); e != 0) return refused(e);
    // Some drivers answer yes and keep nothing; only the read-back tells.
    serial_struct now{};
    // A failed read-back counts as not kept too. setByUs then stays false, so GiveBackLowLatency
    // will not touch the driver.
    if (ioctl(fd, TIOCGSERIAL, &now) != 0 || !(now.flags & ASYNC_LOW_LATENCY)) {
        r.kind = TLowLatency::notKept;
        return r;
    }
    r.kind = TLowLatency::set;
    r.setByUs = true;
#else
    (void)fd;
    (void)ioctl;
#endif
    return r;
}

void GiveBackLowLatency(int fd, const TLowLatency& asked, const SerialIoctl& ioctl) {
#ifdef __linux__
    if (!asked.setByUs) return;
    serial_struct ss{};
    // The settings are read afresh so that other changes made since the open survive the write.
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || !(ss.flags & ASYNC_LOW_LATENCY)) return;
    ss.flags &= ~ASYNC_LOW_LATENCY;
    (void)ioctl(fd, TIOCSSERIAL, &ss);
#else
    (void)fd;
    (void)asked;
    (void)ioctl;
#endif
}

std::string LowLatencyLine(const std::string& device, const TLowLatency& result) {
    std::string what;
    switch (result.kind) {
    case TLowLatency::unsupported: return {};
    case TLowLatency::leftAlone: what = "left alone (a pseudo-terminal)"; break;
    case TLowLatency::set: what = "set"; break;
    case TLowLatency::alreadySet: what = "already set"; break;
    case TLowLatency::notKept: what = "not kept by the driver (it answered yes, the flag reads back clear)"; break;
    case TLowLatency::refused: what = std::string("refused by the driver (") + std::strerror(result.error) + ")"; break;
    }
    return "Low latency (ASYNC_LOW_LATENCY) on " + device + ": " + what;
}
