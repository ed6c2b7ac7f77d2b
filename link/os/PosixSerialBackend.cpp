#include "PosixSerialBackend.h"
#include "OpenFailure.h"
#include "PosixSerialRate.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace {
// The group whose members may read and write the device ("dialout" on
// Debian, "uucp" elsewhere); empty when the device names none.
std::string DeviceGroup(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    const mode_t readWrite = S_IRGRP | S_IWGRP;
    if (st.st_gid == 0 || (st.st_mode & readWrite) != readWrite) return {};
    if (const group* g = getgrgid(st.st_gid)) return g->gr_name;
    return {};
}

// The reason code of a failed open(2).
int ReasonOfOpenError(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
    // A UART the kernel knows by name but has no hardware for, or a
    // pseudo-terminal whose other side has closed.
    case EIO: return ENOENT;
    case EACCES:
    case EPERM:
    case EROFS: return EACCES;
    case EBUSY: return EBUSY;
    case EISDIR: return ENOTTY;
    default: return e;
    }
}

int CloseKeepingErrno(int fd) {
    const int e = errno;
    ::close(fd);
    return e;
}

// Sets the line on an open descriptor: raw, 8 data bits, 1 stop bit, the
// receiver on, modem control lines ignored, reads that never block. Returns
// 0 or the system's error.
int ApplyLine(int fd, const TLineSettings& line) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return errno;
    cfmakeraw(&t);
    t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
#ifdef CMSPAR
    t.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    switch (line.parity) {
    case TParityBits::prOdd: t.c_cflag |= PARENB | PARODD; break;
    case TParityBits::prEven: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
    case TParityBits::prMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case TParityBits::prSpace: t.c_cflag |= PARENB | CMSPAR; break;
#else
    case TParityBits::prMark:
    case TParityBits::prSpace: return EINVAL;
#endif
    default: break;
    }
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    if (line.flow == TFlowControl::fcHardware) t.c_cflag |= CRTSCTS;
    if (line.flow == TFlowControl::fcSoftware) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(line.baud);
    if (speed != 0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
    return speed != 0 ? 0 : SetCustomSpeed(fd, line.baud);
}

// Milliseconds left until `deadline`, at least 0.
int MsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}
} // namespace

unsigned StandardSpeed(uint32_t baud) {
    static const struct {
        uint32_t baud;
        speed_t speed;
    } table[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
                 {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
                 {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
                 {57600, B57600},   {115200, B115200}, {230400, B230400}};
    for (const auto& r : table)
        if (r.baud == baud) return r.speed;
    return 0;
}

PosixSerialBackend::PosixSerialBackend(ISerialInputHost* host, std::function<std::string(const std::string&)> resolve,
                                       SerialIoctl ioctl)
    : host_(host), resolve_(std::move(resolve)), ioctl_(ioctl ? std::move(ioctl) : SystemSerialIoctl()) {}

PosixSerialBackend::~PosixSerialBackend() { Close(); }

bool PosixSerialBackend::Open(const std::string& portName, const TLineSettings& line, std::string& error) {
    Close();
    openFailureReason_.clear();
    line_ = line;
    std::string target = portName;
    if (portName.empty() || portName[0] != '/') target = resolve_ ? resolve_(portName) : std::string();
    if (target.empty()) {
        error = "no such port";
        openFailureReason_ = ReasonForOpenFailure(ENOENT, portName, {});
        return false;
    }
    const auto fail = [&](int systemError, int reason) {
        error = std::strerror(systemError);
        openFailureReason_ = ReasonForOpenFailure(reason, target, DeviceGroup(target));
        return false;
    };

    const int fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return fail(e, ReasonOfOpenError(e));
    }
    termios probe{};
    if (tcgetattr(fd, &probe) != 0) {
        const int e = CloseKeepingErrno(fd);
        return fail(e, e == EIO ? ENOENT : ENOTTY);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = CloseKeepingErrno(fd);
        return fail(e, e == EWOULDBLOCK ? EBUSY : 0);
    }
    (void)::ioctl(fd, TIOCEXCL);
    if (const int e = ApplyLine(fd, line); e != 0) {
        (void)::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail(e, e == EIO || e == ENXIO || e == ENODEV ? ENOENT : 0);
    }
    // What arrived before this open belongs to no exchange of this run.
    tcflush(fd, TCIOFLUSH);

    fd_ = fd;
    path_ = target;
    gone_ = false;
    goneError_ = 0;
    pendingErrors_ = 0;
#ifdef __linux__
    serial_icounter_struct ic{};
    countersKnown_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
    if (countersKnown_) {
        const int now[5] = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
        std::memcpy(counters_, now, sizeof counters_);
    }
#endif
    // Reopened many times in one run (the rate scan, the power cycle): the
    // line is said when it says something new.
    lowLatency_ = AskLowLatency(fd_, ioctl_);
    if (std::string line = LowLatencyLine(path_, lowLatency_); !line.empty() && line != lastNote_) {
        lastNote_ = line;
        if (note) note(line);
    }
    if (host_) host_->AttachInput(this);
    return true;
}

void PosixSerialBackend::Close() {
    if (host_) host_->DetachInput(this);
    if (fd_ < 0) return;
    GiveBackLowLatency(fd_, lowLatency_, ioctl_);
    lowLatency_ = {};
    // The exclusive flag belongs to the terminal, not to this descriptor: a
    // device side that keeps the terminal open (a simulator on a
    // pseudo-terminal) would otherwise keep every later open out.
    (void)::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    gone_ = false;
}

void PosixSerialBackend::Apply(const TLineSettings& line) {
    line_ = line;
    if (fd_ < 0) return;
    if (const int e = ApplyLine(fd_, line); e != 0) {
        if (e == EIO || e == ENXIO || e == ENODEV)
            MarkGone(e);
        else
            pendingErrors_ |= ceMode; // the device refused the mode (a rate it cannot make)
    }
}

int PosixSerialBackend::Write(const uint8_t* data, int count) {
    if (fd_ < 0 || gone_ || count <= 0) return 0;
    // Time enough for the bytes at the line's rate and then some: a port
    // held back by flow control gives up rather than hang the run.
    const auto wire = std::chrono::milliseconds(int64_t(count) * 10000 / (line_.baud ? line_.baud : 9600));
    const auto deadline = std::chrono::steady_clock::now() + wire + std::chrono::seconds(2);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, data + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int left = MsUntil(deadline);
            if (left == 0) break;
            pollfd p{fd_, POLLOUT, 0};
            (void)::poll(&p, 1, left);
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                MarkGone(EIO);
                break;
            }
            continue;
        }
        MarkGone(n < 0 ? errno : EIO);
        break;
    }
    return done;
}

int PosixSerialBackend::Read(uint8_t* data, int count) {
    if (fd_ < 0 || count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(count));
        if (n > 0) return int(n);
        if (n < 0 && errno == EINTR) continue;
        // Nothing waiting (EAGAIN), or a terminal that has hung up (0, EIO).
        if (n == 0 || errno != EAGAIN) MarkGone(n == 0 ? 0 : errno);
        return 0;
    }
}

int PosixSerialBackend::InputCount() const {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        // A terminal that has hung up answers nothing but EIO.
        MarkGone(errno);
        return 0;
    }
    return n;
}

// The modem lines are asked for, not required: a pseudo-terminal has none
// (ENOTTY), and with hardware flow control RTS belongs to the driver.
void PosixSerialBackend::SetRTS(bool on) {
    if (fd_ < 0 || line_.flow == TFlowControl::fcHardware) return;
    int bits = TIOCM_RTS;
    (void)::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void PosixSerialBackend::SetDTR(bool on) {
    if (fd_ < 0) return;
    int bits = TIOCM_DTR;
    (void)::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool PosixSerialBackend::WaitForInput(uint32_t ms) {
    if (fd_ < 0) return false;
    if (gone_) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, MsUntil(deadline));
        if (r > 0) return true; // input, or POLLHUP/POLLERR: DeliverInput tells which
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

unsigned PosixSerialBackend::TakeLineErrors() {
    unsigned errors = pendingErrors_;
    pendingErrors_ = 0;
#ifdef __linux__
    serial_icounter_struct ic{};
    if (countersKnown_ && ::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
        const int now[5] = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
        const unsigned bits[5] = {ceFrame, ceOverrun, ceRxParity, ceBreak, ceRxOver};
        for (int i = 0; i < 5; ++i)
            if (now[i] != counters_[i]) errors |= bits[i];
        std::memcpy(counters_, now, sizeof counters_);
    }
#endif
    return errors;
}

void PosixSerialBackend::DeliverInput() {
    if (fd_ < 0) return;
    if (const unsigned errors = TakeLineErrors(); errors && error) error(errors);
    if (fd_ < 0) return;
    const int waiting = InputCount();
    if (waiting > 0 && rxChar) rxChar(waiting);
    if (fd_ < 0) return;
    if (!gone_ && InputCount() == 0) {
        // A hang-up shows only in poll: reads just find nothing.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) MarkGone(0);
    }
    if (gone_) ReportLost();
}

void PosixSerialBackend::MarkGone(int systemError) const {
    if (gone_) return;
    gone_ = true;
    goneError_ = systemError;
}

void PosixSerialBackend::ReportLost() {
    // What the system said goes to the debug display only.
    const std::string why = goneError_ ? std::strerror(goneError_) : "the device hung up";
    if (lost)
        lost(why); // closes the port through TComPort
    else
        Close();
    if (fd_ >= 0) Close();
}
