/*
 * Plays the device end of a serial line: bytes written to the master come out at the slave, whose
 * path the tool opens, and the other way round. Delayed writes run on one writer thread, which is
 * joined before a new one starts and before the master closes. The mutex keeps a write and Vanish
 * from using the master at once.
 */
#include "PtyDevice.h"
#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::PtyDevice() {
    PseudoTerminal terminal(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal.master < 0) return;
    slavePath_ = terminal.slave;
    master_ = terminal.Release();
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PtyDevice::~PtyDevice() {
    // The writer still uses the master, so it must end before the descriptor closes.
    JoinWriter();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyDevice::JoinWriter() {
    if (writer_.joinable()) writer_.join();
}

bool PtyDevice::Write(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // The master is non-blocking and may take part of the bytes; the rest goes out in
            // later rounds.
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void PtyDevice::WriteAfter(uint32_t ms, const std::vector<uint8_t>& bytes) {
    // Assigning to a thread that is still joinable would end the program. The lambda copies the
    // bytes, as the caller's vector may be gone when it wakes.
    JoinWriter();
    writer_ = std::thread([this, ms, bytes] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Write(bytes);
    });
}

std::vector<uint8_t> PtyDevice::Read(size_t count, uint32_t ms) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count && master_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) continue;
        uint8_t buf[4096];
        // Never takes more than asked, so later bytes wait for the next Read: a count of 5000
        // reads at most 4096, then 904.
        const ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
}

PeerLine PtyDevice::Line() {
    PeerLine line;
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0) return line;
    line.baud = TerminalSpeed(master_);
    switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    line.twoStopBits = t.c_cflag & CSTOPB;
    line.parity = t.c_cflag & PARENB;
    line.oddParity = t.c_cflag & PARODD;
    line.rtsCts = t.c_cflag & CRTSCTS;
    line.xonXoff = t.c_iflag & (IXON | IXOFF);
    // XON/XOFF is left out of this test, so a line with software flow control still counts as raw.
    line.raw = !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
               !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    return line;
}

void PtyDevice::Vanish() {
    // Joined before locking: the writer takes the same mutex in Write, and waiting for it with the
    // lock held would never end.
    JoinWriter();
    std::lock_guard<std::mutex> lock(mutex_);
    // The master closes: the terminal hangs up and its name goes. The slave
    // descriptor stays open, as zk4sim keeps it, so that the number is not
    // handed to another terminal meanwhile.
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    vanished_ = true;
}
