// zk4ptypeer: the device end of a serial line for the Windows serial tests
// under Wine. It makes a pseudo-terminal, points the link that Wine maps as
// a COM port at it, connects back to the test on 127.0.0.1 and plays the
// device there, one command a line:
//   write HEX            -> ok            the bytes go to the tool
//   write-after MS HEX   -> ok            the same after MS, while the tool waits
//   read COUNT MS        -> data HEX      what the tool wrote (up to COUNT within MS)
//   line                 -> line BAUD BITS STOP2 PARITY ODD RTSCTS XONXOFF RAW
//   vanish               -> ok            the master closes and the link goes
//   point PATH           -> ok            the link leads to PATH instead
//   quit (or the test's end)              the link goes, then the program
//   zk4ptypeer --connect PORT --link PATH
#include "PtyDevice.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Points `link` at `target` in one step (a new link renamed over the old).
bool PointLink(const std::string& link, const std::string& target) {
    const std::string temp = link + ".new";
    ::unlink(temp.c_str());
    return ::symlink(target.c_str(), temp.c_str()) == 0 && ::rename(temp.c_str(), link.c_str()) == 0;
}

bool SendLine(int sock, const std::string& line) {
    const std::string text = line + "\n";
    return ::send(sock, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}
} // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string link;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--connect") == 0) port = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--link") == 0) link = argv[i + 1];
    }
    if (port <= 0 || link.empty()) {
        std::fprintf(stderr, "usage: zk4ptypeer --connect PORT --link PATH\n");
        return 64;
    }
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;

    PtyDevice device;
    // The terminal becomes this program's controlling terminal. Otherwise
    // the wineserver (a session leader without one) takes it when it opens
    // the port, and the master's close later hangs up the wineserver, which
    // answers by dumping every object it holds to its standard error.
    std::signal(SIGHUP, SIG_IGN);
    (void)setsid();
    const int controlling = ::open(device.SlavePath().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlling >= 0) (void)::ioctl(controlling, TIOCSCTTY, 0);
    if (!device.Ok() || !PointLink(link, device.SlavePath())) {
        SendLine(sock, "error no pseudo-terminal or no link");
        return 1;
    }
    SendLine(sock, "ready " + device.SlavePath());

    std::string pending;
    char buf[4096];
    bool quit = false;
    while (!quit) {
        const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        for (size_t eol; !quit && (eol = pending.find('\n')) != std::string::npos;) {
            std::istringstream line(pending.substr(0, eol));
            pending.erase(0, eol + 1);
            std::string command;
            line >> command;
            if (command == "write") {
                std::string hex;
                line >> hex;
                SendLine(sock, device.Write(Bytes(hex)) ? "ok" : "error write");
            } else if (command == "write-after") {
                uint32_t ms = 0;
                std::string hex;
                line >> ms >> hex;
                device.WriteAfter(ms, Bytes(hex));
                SendLine(sock, "ok");
            } else if (command == "read") {
                size_t count = 0;
                uint32_t ms = 0;
                line >> count >> ms;
                SendLine(sock, "data " + Hex(device.Read(count, ms)));
            } else if (command == "line") {
                const PeerLine l = device.Line();
                std::ostringstream out;
                out << "line " << l.baud << ' ' << l.dataBits << ' ' << l.twoStopBits << ' ' << l.parity << ' '
                    << l.oddParity << ' ' << l.rtsCts << ' ' << l.xonXoff << ' ' << l.raw;
                SendLine(sock, out.str());
            } else if (command == "vanish") {
                device.Vanish();
                ::unlink(link.c_str());
                SendLine(sock, "ok");
            } else if (command == "point") {
                std::string target;
                std::getline(line >> std::ws, target);
                SendLine(sock, PointLink(link, target) ? "ok" : "error point");
            } else if (command == "quit") {
                quit = true;
            } else {
                SendLine(sock, "error unknown command");
            }
        }
    }
    // Pseudo-terminal numbers are handed out again: no link may outlive its terminal.
    ::unlink(link.c_str());
    ::close(sock);
    return 0;
}
