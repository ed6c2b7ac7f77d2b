// One table of line behaviours that the system's serial backend passes, with
// the real clock: termios against a pseudo-terminal on POSIX, the Win32
// calls under Wine against a pseudo-terminal mapped as a COM port. The device
// end is a LinePeer; the tool's end is the controller as the programs build it.
// The table runs with OsClock, and again with Qt's clock where Qt is built
// (ZK4_TABLE_QT_CLOCK), which waits on the same backends the same way.
#include "FlashWrRXCont.h"
#include "LinePeer.h"
#include "OsSerialBackend.h"
#include "Recorders.h"

#ifdef ZK4_TABLE_QT_CLOCK
#include "QtClock.h"
using TableClock = QtClock;
#define ZK4_TABLE SerialLineQtClock
#else
#include "OsClock.h"
using TableClock = OsClock;
#define ZK4_TABLE SerialLine
#endif
// TEST with the suite's name expanded first.
#define TABLE_TEST_(suite, name) TEST(suite, name)
#define TABLE_TEST(name) TABLE_TEST_(ZK4_TABLE, name)

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace {
// The process's processor time, in seconds.
double CpuSeconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(value(kernel) + value(user)) / 1e7;
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
#endif
}

class Stopwatch {
  public:
    double Ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }
    double CpuShare() const { return (CpuSeconds() - cpuStart_) * 1000.0 / Ms(); }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double cpuStart_ = CpuSeconds();
};

// A spinning wait burns a whole core; a sleeping one a few per cent at most,
// however loaded the machine is (the share counts this process alone).
constexpr double kSleepingShare = 0.25;

std::vector<uint8_t> EveryByteValue() {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
    return all;
}

// The tool's end of the line: the real clock and the controller with the
// system's serial backend, the device's end a fresh peer.
struct Line {
    Line() {
        std::string error;
        peer = MakeLinePeer(error);
        if (!peer) {
            ADD_FAILURE() << "no line: " << error;
            return;
        }
        c = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<OsSerialBackend>(&clock, peer->Resolver()), &pane,
                                             &boxes, TProgSettings{});
    }
    bool Ready() const { return c != nullptr; }
    bool Open() { return c->OpenPort(peer->PortNumber()); }
    std::string PortName() const { return "COM" + std::to_string(peer->PortNumber()); }
    int LostLines() const {
        int n = 0;
        for (const auto& l : pane.lines)
            if (l.find("の接続が切れました") != std::string::npos) ++n;
        return n;
    }

    TableClock clock;
    RecordingLogPane pane;
    RecordingMessages boxes;
    std::unique_ptr<LinePeer> peer;
    std::unique_ptr<TFlashWrRXCont> c;
};
} // namespace

TABLE_TEST(OpensRawAtEveryRateAndCarriesEveryByteValue) {
    Line line;
    ASSERT_TRUE(line.Ready());
    // RTS and DTR are refused by a pseudo-terminal: the port opens all the same.
    ASSERT_TRUE(line.Open()) << (line.boxes.shown.empty() ? "" : line.boxes.shown[0]);
    EXPECT_TRUE(line.boxes.shown.empty());

    const PeerLine opened = line.peer->Line();
    EXPECT_EQ(opened.baud, 19200u);
    EXPECT_EQ(opened.dataBits, 8);
    EXPECT_FALSE(opened.twoStopBits);
    EXPECT_FALSE(opened.parity);
    EXPECT_FALSE(opened.rtsCts);
    EXPECT_FALSE(opened.xonXoff);
    EXPECT_TRUE(opened.raw);

    // The rates the tool uses, and the component's other rates with a
    // standard value, set while the port is open.
    for (uint32_t rate : {9600u, 38400u, 115200u, 1200u, 2400u, 4800u, 57600u, 19200u}) {
        line.c->ApplyBitRate(int32_t(rate));
        EXPECT_EQ(line.peer->Line().baud, rate);
    }
#ifndef _WIN32
    // The component's rates without a termios constant (Wine makes each of
    // them 38400 on its pseudo-terminal, whatever the program asks).
    for (uint32_t rate : {14400u, 56000u, 128000u, 256000u}) {
        line.c->ApplyBitRate(int32_t(rate));
        EXPECT_EQ(line.peer->Line().baud, rate);
    }
    line.c->ApplyBitRate(19200);
#endif

    // Every byte value passes unchanged both ways: no XON/XOFF, no CR/LF
    // mapping, no line editing.
    const std::vector<uint8_t> all = EveryByteValue();
    EXPECT_EQ(line.c->SendBytes(all, true), 256);
    EXPECT_EQ(line.peer->Read(256, 3000), all);
    ASSERT_TRUE(line.peer->Write(all));
    ASSERT_TRUE(line.c->WaitForBytes(256, 3000));
    for (uint8_t b : all) ASSERT_EQ(line.c->RxReadByte(), b);

    // Closed and opened again (as every bit-rate change of an update does),
    // the port still carries bytes.
    line.c->ClosePort();
    ASSERT_TRUE(line.Open());
    EXPECT_EQ(line.c->SendBytes({0x02, 0x30, 0x03}, true), 3);
    EXPECT_EQ(line.peer->Read(3, 3000), (std::vector<uint8_t>{0x02, 0x30, 0x03}));
}

// (Parity cannot be read back here: a pseudo-terminal keeps 8 data bits and
// no parity, whatever is set on it.)
TABLE_TEST(FlowControlReachesTheLine) {
    Line line;
    ASSERT_TRUE(line.Ready());
    ASSERT_TRUE(line.Open());
    const struct {
        TFlowControl flow;
        bool rtsCts, xonXoff;
    } rows[] = {
        {TFlowControl::fcHardware, true, false},
        {TFlowControl::fcSoftware, false, true},
        {TFlowControl::fcNone, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.flow));
        line.c->CommX1.SetFlowControl(row.flow);
        const PeerLine l = line.peer->Line();
        EXPECT_EQ(l.rtsCts, row.rtsCts);
        EXPECT_EQ(l.xonXoff, row.xonXoff);
        EXPECT_EQ(l.dataBits, 8);
        EXPECT_EQ(l.baud, 19200u);
        EXPECT_TRUE(l.raw);
    }
}

TABLE_TEST(AWaitWithNothingArrivingLastsItsTimeAndSleeps) {
    Line line;
    ASSERT_TRUE(line.Ready());
    ASSERT_TRUE(line.Open());

    Stopwatch one;
    line.clock.WaitForInput(200);
    EXPECT_GE(one.Ms(), 195.0);
    EXPECT_LT(one.Ms(), 1500.0);

    // The reply wait's shape: many short waits, none of them spinning.
    Stopwatch many;
    EXPECT_FALSE(line.c->WaitForBytes(1, 500));
    EXPECT_GE(many.Ms(), 495.0);
    EXPECT_LT(many.CpuShare(), kSleepingShare);
    EXPECT_EQ(line.c->RxAvailable(), 0);

    // The clock's plain sleep too.
    Stopwatch sleep;
    line.clock.Sleep(150);
    EXPECT_GE(sleep.Ms(), 148.0);
    EXPECT_LT(sleep.CpuShare(), kSleepingShare);
}

TABLE_TEST(BytesArrivingMidWaitEndTheWaitAtOnce) {
    Line line;
    ASSERT_TRUE(line.Ready());
    ASSERT_TRUE(line.Open());

    ASSERT_TRUE(line.peer->WriteAfter(100, {0x06}));
    Stopwatch wait;
    line.clock.WaitForInput(5000);
    EXPECT_GE(wait.Ms(), 80.0);
    EXPECT_LT(wait.Ms(), 2500.0) << "the wait ran to its end";
    EXPECT_EQ(line.c->RxAvailable(), 0) << "bytes are handed on by the message pump only";
    line.clock.ProcessMessages();
    ASSERT_EQ(line.c->RxAvailable(), 1);
    EXPECT_EQ(line.c->RxReadByte(), 0x06);

    // Bytes already waiting end a wait before it starts.
    ASSERT_TRUE(line.peer->Write({0x15}));
    Stopwatch ready;
    line.clock.WaitForInput(5000);
    EXPECT_LT(ready.Ms(), 2500.0);
    line.clock.ProcessMessages();
    EXPECT_EQ(line.c->RxAvailable(), 1);

    // A reply that comes in two parts, through the reply wait.
    line.c->RxFlush();
    ASSERT_TRUE(line.peer->WriteAfter(50, {0x02, 0x30, 0x31}));
    Stopwatch reply;
    ASSERT_TRUE(line.c->WaitForBytes(3, 5000));
    ASSERT_TRUE(line.peer->WriteAfter(50, {0x32, 0x03}));
    ASSERT_TRUE(line.c->WaitForBytes(5, 5000));
    EXPECT_LT(reply.Ms(), 2500.0);
    for (uint8_t b : {0x02, 0x30, 0x31, 0x32, 0x03}) EXPECT_EQ(line.c->RxReadByte(), b);
}

TABLE_TEST(AVanishedDeviceIsReportedOnceAndNothingSpins) {
    Line line;
    ASSERT_TRUE(line.Ready());
    ASSERT_TRUE(line.Open());
    line.peer->Vanish();

    EXPECT_FALSE(line.c->WaitForBytes(1, 500));
    EXPECT_FALSE(line.c->CommX1.Connected());
    EXPECT_EQ(line.LostLines(), 1);
    ASSERT_FALSE(line.pane.lines.empty());
    EXPECT_EQ(line.pane.lines[0], "NG: " + line.PortName() + " の接続が切れました（機器が取り外されたか、電源が切れました）");

    // The run goes on to its end: its waits sleep and nothing more is reported.
    Stopwatch after;
    EXPECT_FALSE(line.c->WaitForBytes(1, 300));
    EXPECT_EQ(line.c->SendBytes({0x02}, true), 0);
    EXPECT_GE(after.Ms(), 295.0);
    EXPECT_LT(after.CpuShare(), kSleepingShare);
    EXPECT_EQ(line.LostLines(), 1);

    // Its name leads nowhere now.
    EXPECT_FALSE(line.Open());
    ASSERT_EQ(line.boxes.shown.size(), 1u);
    EXPECT_NE(line.boxes.shown[0].find("が見つかりません (No such device)"), std::string::npos) << line.boxes.shown[0];
}

TABLE_TEST(AWriteToAVanishedDeviceEndsTheRunTheSameWay) {
    Line line;
    ASSERT_TRUE(line.Ready());
    ASSERT_TRUE(line.Open());
    line.peer->Vanish();
    // The frame cannot leave; the loss shows at the reply wait, once.
    line.c->SendBytes({0x02, 0x30, 0x03}, true);
    Stopwatch wait;
    EXPECT_FALSE(line.c->WaitForBytes(1, 500));
    EXPECT_FALSE(line.c->CommX1.Connected());
    EXPECT_EQ(line.LostLines(), 1);
    EXPECT_LT(wait.CpuShare(), kSleepingShare);
}

TABLE_TEST(OpenFailuresSayWhy) {
    Line line;
    ASSERT_TRUE(line.Ready());
    const std::string file = "zk4-not-a-port-" + std::to_string(line.peer->PortNumber()) + ".txt";
    std::ofstream(file) << "not a serial device\n";
    std::string fullFile = file;
#ifdef _WIN32
    char buf[MAX_PATH];
    GetFullPathNameA(file.c_str(), MAX_PATH, buf, nullptr);
    // Wine's link needs the Linux path of the file: the Z: drive is the root.
    std::string unixPath = buf;
    if (unixPath.rfind("Z:", 0) == 0 || unixPath.rfind("z:", 0) == 0) unixPath = unixPath.substr(2);
    for (char& ch : unixPath)
        if (ch == '\\') ch = '/';
    fullFile = unixPath;
    const std::string label = line.PortName(); // messages name the port as Windows does
#else
    fullFile = std::string(getenv("PWD") ? getenv("PWD") : ".") + "/" + file;
    char real[4096];
    if (realpath(file.c_str(), real)) fullFile = real;
#endif
    const std::string notFound = " が見つかりません (No such device)。R/Wの接続とポート名を確認してください。";
    const std::string notSerial = " はシリアルポートではありません (Not a serial device)。";
    const std::string cannotOpen = "がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。\n\n";
    const struct {
        const char* what;
        std::string target; // where the port's name leads
        std::string reason;
    } rows[] = {
        {"a regular file", fullFile, notSerial},
        {"nothing", fullFile + ".missing", notFound},
#ifndef _WIN32
        {"a character device that is no terminal", "/dev/null", notSerial},
#endif
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(line.peer->PointPortAt(row.target));
        line.boxes.shown.clear();
        EXPECT_FALSE(line.Open());
        ASSERT_EQ(line.boxes.shown.size(), 1u);
#ifdef _WIN32
        EXPECT_EQ(line.boxes.shown[0], line.PortName() + cannotOpen + label + row.reason);
#else
        EXPECT_EQ(line.boxes.shown[0], line.PortName() + cannotOpen + row.target + row.reason);
#endif
    }
    std::remove(file.c_str());

    // A port-map entry naming a file in Japanese reaches that file (through
    // the wide-character calls on Windows): it is no serial device.
    const std::filesystem::path japanese =
        std::filesystem::absolute(std::filesystem::path(u8"シリアル-" + std::u8string(file.begin(), file.end())));
    std::ofstream(japanese) << "not a serial device\n";
    const std::u8string japaneseText = japanese.u8string();
    const std::string japanesePath(japaneseText.begin(), japaneseText.end());
    TFlashWrRXCont mapped(line.clock,
                          std::make_unique<OsSerialBackend>(&line.clock, [&](const std::string&) { return japanesePath; }),
                          nullptr, &line.boxes, TProgSettings{});
    line.boxes.shown.clear();
    EXPECT_FALSE(mapped.OpenPort(78));
    ASSERT_EQ(line.boxes.shown.size(), 1u);
    EXPECT_EQ(line.boxes.shown[0], "COM78" + cannotOpen + japanesePath + notSerial);
    std::filesystem::remove(japanese);

    // A port name that leads nowhere at all (no mapping, not in the port list).
    TFlashWrRXCont other(line.clock, std::make_unique<OsSerialBackend>(&line.clock), nullptr, &line.boxes,
                         TProgSettings{});
    line.boxes.shown.clear();
    EXPECT_FALSE(other.OpenPort(77));
    ASSERT_EQ(line.boxes.shown.size(), 1u);
    EXPECT_EQ(line.boxes.shown[0], "COM77" + cannotOpen + "COM77" + notFound);
}
