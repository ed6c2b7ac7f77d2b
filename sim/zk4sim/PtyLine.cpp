#include "PtyLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
uint32_t SpeedValue(speed_t s) {
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0; // a rate set as a plain number: unknown here, so never equal to the device's
    }
}
} // namespace

PtyLine::PtyLine(SimEventLoop& loop, uint32_t deviceBaud) : deviceBaud_(deviceBaud), loop_(loop) {}

PtyLine::~PtyLine() {
    if (watched_) loop_.Unwatch(master_);
    if (timer_) loop_.Cancel(timer_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool PtyLine::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slavePath_ = ptsname(master_);
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ >= 0) {
        // Raw until the tool sets its own mode: every byte value passes.
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(slave_, TCSANOW, &t);
    }
    loop_.Watch(master_, [this] { OnReadable(); });
    watched_ = true;
    return true;
}

void PtyLine::Vanish() {
    toDevice_.clear();
    toHost_.clear();
    adapter_.Clear();
    if (watched_) loop_.Unwatch(master_);
    watched_ = false;
    // Closing the device side removes the terminal's name: the tool's port
    // hangs up and cannot be opened again, as a pulled adapter's.
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    // The simulator keeps its own open of the tool's side until it exits, so
    // that the terminal's number is not handed to the next pseudo-terminal
    // made meanwhile: a run that lost this reader/writer owns its name until
    // it ends, and another simulator under that name (another test running at
    // the same time) would see its update refused, the port being in use.
}

uint64_t PtyLine::NowUs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now() - start_).count());
}

void PtyLine::After(uint64_t delayUs, std::function<void()> fn) {
    loop_.After(std::chrono::microseconds(delayUs), std::move(fn));
}

TLineSettings PtyLine::HostLine() const {
    TLineSettings line;
    termios t{};
    if (master_ >= 0 && tcgetattr(master_, &t) == 0) {
        line.baud = SpeedValue(cfgetospeed(&t));
        if (t.c_cflag & PARENB) line.parity = (t.c_cflag & PARODD) ? TParityBits::prOdd : TParityBits::prEven;
    }
    return line;
}

void PtyLine::Send(const uint8_t* data, size_t count) {
    if (master_ < 0 || count == 0) return;
    const auto reached = [this](size_t after) { return after > 0 && hostBytes_ >= after; };
    if (reached(silentAfter_)) return;
    std::vector<uint8_t> bytes(data, data + count);
    if (reached(garbleAfter_) && !garbled_) {
        garbled_ = true;
        bytes[std::min<size_t>(2, count - 1)] ^= 0x55;
    }
    if (reached(lateAfter_)) {
        loop_.After(std::chrono::milliseconds(lateMs_), [this, bytes] { Transmit(bytes.data(), bytes.size()); });
        return;
    }
    Transmit(bytes.data(), bytes.size());
}

void PtyLine::Transmit(const uint8_t* data, size_t count) {
    if (master_ < 0) return;
    if (!lineRate_) {
        Arrive(data, count, deviceBaud_, NowUs(), 0);
        return;
    }
    const uint64_t due = Schedule(deviceLineFreeUs_, count, deviceBaud_);
    toHost_.push_back({due, std::vector<uint8_t>(data, data + count), deviceBaud_});
    ArmTimer();
}

uint64_t PtyLine::Schedule(uint64_t& lineFreeUs, size_t count, uint32_t baud) {
    const uint64_t start = std::max(NowUs(), lineFreeUs);
    lineFreeUs = start + uint64_t(count) * 10'000'000ull / (baud ? baud : deviceBaud_);
    return lineFreeUs;
}

void PtyLine::ArmTimer() {
    uint64_t next = adapter_.DueUs().value_or(UINT64_MAX);
    if (!toDevice_.empty()) next = std::min(next, toDevice_.front().dueUs);
    if (!toHost_.empty()) next = std::min(next, toHost_.front().dueUs);
    if (timer_) loop_.Cancel(timer_);
    timer_ = 0;
    if (next == UINT64_MAX) return;
    const uint64_t now = NowUs();
    timer_ = loop_.After(std::chrono::microseconds(next > now ? next - now : 0), [this] {
        timer_ = 0;
        OnTimer();
    });
}

void PtyLine::OnTimer() {
    const uint64_t now = NowUs();
    // Each direction in its own order; a device answering here queues its
    // reply behind whatever it is still sending.
    while (!toDevice_.empty() && toDevice_.front().dueUs <= now) {
        const Transit t = std::move(toDevice_.front());
        toDevice_.pop_front();
        if (master_ >= 0 && device_) device_->OnReceive(t.bytes.data(), t.bytes.size(), t.baud);
    }
    while (!toHost_.empty() && toHost_.front().dueUs <= now) {
        const Transit t = std::move(toHost_.front());
        toHost_.pop_front();
        Arrive(t.bytes.data(), t.bytes.size(), t.baud, t.dueUs, 10'000'000ull / (t.baud ? t.baud : deviceBaud_));
    }
    Write(adapter_.TakeDue(now));
    ArmTimer();
}

void PtyLine::Arrive(const uint8_t* data, size_t count, uint32_t txBaud, uint64_t lastUs, uint64_t byteUs) {
    if (master_ < 0 || count == 0) return;
    std::vector<uint8_t> heard(count);
    HeardAs(data, count, txBaud, HostLine().baud, heard.data());
    if (adapter_.latencyUs == 0) {
        Write(heard);
        return;
    }
    for (const SimLatencyTimer::Packet& p :
         adapter_.Receive(lastUs - (count - 1) * byteUs, byteUs, heard.data(), count))
        Write(p.bytes);
    ArmTimer();
}

void PtyLine::Write(const std::vector<uint8_t>& heard) {
    const size_t count = heard.size();
    if (master_ < 0 || count == 0) return;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(master_, heard.data() + done, count - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            usleep(1000);
        } else {
            return;
        }
    }
}

void PtyLine::OnReadable() {
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return; // EAGAIN, or no tool has the terminal open (EIO)
        hostBytes_ += size_t(n);
        const uint32_t hostBaud = HostLine().baud;
        if (onHostBytes) onHostBytes(hostBytes_);
        if (master_ < 0) return; // vanished
        if (lineRate_) {
            const uint64_t due = Schedule(hostLineFreeUs_, size_t(n), hostBaud);
            toDevice_.push_back({due, std::vector<uint8_t>(buf, buf + n), hostBaud});
            ArmTimer();
        } else if (device_) {
            device_->OnReceive(buf, size_t(n), hostBaud);
        }
    }
}
