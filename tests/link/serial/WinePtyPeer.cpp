// The peer under Wine: zk4ptypeer, a Linux program started from here (Wine
// runs Linux programs), makes the pseudo-terminal and points the link that
// Wine maps as the test's COM port at it; the two talk over 127.0.0.1.
// The port is registered once for the Wine prefix (scripts/windows-test.sh):
//   HKLM\Software\Wine\Ports  ZK4_WINE_TEST_PORT = ZK4_WINE_PORT_LINK
#include "LinePeer.h"

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace {
// Widens char by char without decoding, which is right for ASCII text only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Two digits a byte, so that any value, a line feed too, fits in one line of text: 0x02 0x0A
// becomes "020A".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The reverse of Hex; an odd digit at the end is dropped.
std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// What the registry maps the test's port to; empty when it is not mapped.
std::string RegisteredLink(const std::string& port) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine\\Ports", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    wchar_t data[1024] = {};
    // The last wchar_t is kept out of the size and stays zero: a registry string may be stored
    // without its terminator, and the loop below stops at the first zero.
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    const LONG r = RegQueryValueExW(key, Wide(port).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return {};
    std::string s;
    for (const wchar_t* p = data; *p; ++p) s += char(*p);
    return s;
}

// Each call of the test becomes one line of text to the helper, and Ask waits for the one line
// that answers it. Replies carry no number, so they match their requests by order alone. Start
// must succeed before any other request is made.
class WinePtyPeer : public LinePeer {
  public:
    ~WinePtyPeer() override {
        if (sock_ != INVALID_SOCKET) {
            // No reply is awaited; the helper then has up to five seconds to exit before its
            // handle is closed. After a Start that failed before the accept there is no socket,
            // and only the wait is left.
            Send("quit");
            closesocket(sock_);
        }
        if (process_) {
            WaitForSingleObject(process_, 5000);
            CloseHandle(process_);
        }
    }

    bool Start(std::string& error) {
        const std::string port = ZK4_WINE_TEST_PORT, link = ZK4_WINE_PORT_LINK;
        if (RegisteredLink(port) != link) {
            error = port + " is not mapped to " + link + " in HKLM\\Software\\Wine\\Ports of this Wine prefix; "
                    "scripts/windows-test.sh maps it";
            return false;
        }
        // Once for the whole program: Wine's sockets do not survive a
        // WSACleanup followed by a new WSAStartup.
        static const bool started = [] {
            WSADATA wsa;
            return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        }();
        if (!started) return Fail(error, "WSAStartup");
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof addr;
        // The address asks for port 0, so the system picks a free one; getsockname reads it back
        // for the helper's command line.
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            return Fail(error, "listening socket");
        std::wstring command = Wide(std::string(ZK4_PTYPEER_PATH) + " --connect " +
                                    std::to_string(ntohs(addr.sin_port)) + " --link " + link);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command line, so it gets the string's own buffer
        // rather than a constant.
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            closesocket(listener);
            return Fail(error, "starting " ZK4_PTYPEER_PATH);
        }
        process_ = pi.hProcess;
        CloseHandle(pi.hThread);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listener, &ready);
        // A helper that starts but never connects fails the test after 20 seconds, where accept
        // alone would block for good.
        timeval wait{20, 0};
        if (select(0, &ready, nullptr, nullptr, &wait) != 1) {
            closesocket(listener);
            return Fail(error, "zk4ptypeer did not connect");
        }
        sock_ = accept(listener, nullptr, nullptr);
        closesocket(listener);
        // The greeting is read before any request; left unread, it would be taken for the first
        // reply. If the helper has already gone, Receive's error text ends up in the message.
        const std::string hello = Receive();
        if (hello.rfind("ready ", 0) != 0) return Fail(error, "zk4ptypeer: " + hello);
        return true;
    }

    // Skips the three letters of "COM": "COM7" gives 7.
    int PortNumber() const override { return std::atoi(ZK4_WINE_TEST_PORT + 3); }
    // The backend opens the COM name itself.
    std::function<std::string(const std::string&)> Resolver() const override { return {}; }

    bool Write(const std::vector<uint8_t>& bytes) override { return Ask("write " + Hex(bytes)) == "ok"; }
    bool WriteAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
        return Ask("write-after " + std::to_string(ms) + " " + Hex(bytes)) == "ok";
    }
    std::vector<uint8_t> Read(size_t count, uint32_t ms) override {
        const std::string reply = Ask("read " + std::to_string(count) + " " + std::to_string(ms));
        // Any reply but "data " gives an empty vector, the same as when nothing arrived.
        return reply.rfind("data ", 0) == 0 ? Bytes(reply.substr(5)) : std::vector<uint8_t>{};
    }
    // The first word is skipped and the flags are read as 0 or 1. On an error reply the parse
    // stops at the first number, and the fields after it keep their defaults.
    PeerLine Line() override {
        std::istringstream in(Ask("line"));
        std::string word;
        PeerLine l;
        in >> word >> l.baud >> l.dataBits >> l.twoStopBits >> l.parity >> l.oddParity >> l.rtsCts >> l.xonXoff >>
            l.raw;
        return l;
    }
    // The reply is read though not used; otherwise the next request would get it as its own.
    void Vanish() override { Ask("vanish"); }
    bool PointPortAt(const std::string& target) override { return Ask("point " + target) == "ok"; }

  private:
    bool Fail(std::string& error, const std::string& what) {
        error = what + " failed (" + std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        send(sock_, text.data(), int(text.size()), 0);
    }
    // TCP keeps no message boundaries, so one recv may bring half a line or several. What follows
    // the line feed stays in pending_ for the next call: "ok\nda" returns "ok" and keeps "da". The
    // text for a closed connection matches none of the replies the callers look for, so they
    // report failure.
    std::string Receive() {
        for (;;) {
            const size_t eol = pending_.find('\n');
            if (eol != std::string::npos) {
                std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                return line;
            }
            char buf[4096];
            const int n = recv(sock_, buf, sizeof buf, 0);
            if (n <= 0) return "error the peer is gone";
            pending_.append(buf, size_t(n));
        }
    }
    std::string Ask(const std::string& line) {
        Send(line);
        return Receive();
    }

    SOCKET sock_ = INVALID_SOCKET;
    HANDLE process_ = nullptr;
    std::string pending_;
};
} // namespace

std::unique_ptr<LinePeer> MakeLinePeer(std::string& error) {
    auto peer = std::make_unique<WinePtyPeer>();
    // The peer is destroyed on this path, so its destructor still waits for a helper that was
    // started.
    if (!peer->Start(error)) return nullptr;
    return peer;
}
