// What it costs to name a port by its adapter again and again, as a station
// waiting for its adapter does at every probe: OsPortSource::Match of
// "usb-serial=..." (the ports listed afresh from sysfs, then matched), on
// made-up machines with 1, 8 and 32 USB ports (four-port adapters) beside
// the 64 virtual consoles every Linux machine has, and on this machine's own
// /sys. Each against a floor measured in the same run on the same tree: one
// pass over the terminals' folder that asks of each whether it has a device
// (one stat each: what any listing of the ports must do at the least).
//   build/bin/zk4bench_port_match
#include "OsPortSource.h"
#include "SysfsFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

// The least a listing does: every name in the class folder, asked whether it has a device.
size_t Floor(const std::string& ttyClassDir) {
    size_t withDevice = 0;
    if (DIR* d = ::opendir(ttyClassDir.c_str())) {
        struct stat st {};
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' && ::stat((ttyClassDir + "/" + e->d_name + "/device").c_str(), &st) == 0)
                ++withDevice;
        ::closedir(d);
    }
    return withDevice;
}

template <class F> double MicrosecondsPerCall(int calls, F f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

void Row(const char* what, const std::string& root, const std::string& serial, int calls) {
    OsPortSource ports({}, [root] { return ListSerialDevicesUnder(root); });
    std::string error;
    const auto name = ParsePortName("usb-serial=" + serial, error);
    const TPortMatch first = ports.Match(*name);
    const std::string classDir = (root == "/" ? std::string() : root) + "/sys/class/tty";
    const double floor = MicrosecondsPerCall(calls, [&] { (void)Floor(classDir); });
    const double match = MicrosecondsPerCall(calls, [&] { (void)ports.Match(*name); });
    std::printf("%-34s %5zu ports %9s %10.1f us %10.1f us %7.2f\n", what, ports.Directory().Entries().size(),
                first.kind == TPortMatch::One    ? "one"
                : first.kind == TPortMatch::None ? "none"
                                                 : "several",
                match, floor, match / floor);
}
} // namespace

int main() {
    std::printf("%-34s %11s %9s %13s %13s %7s\n", "machine", "", "match", "Match()", "floor", "ratio");
    for (int usbPorts : {1, 8, 32}) {
        sysfsfixture::SysfsMachine m;
        for (int i = 0; i < 64; ++i) { // virtual consoles: no device
            const auto own = std::filesystem::path(m.Root()) / "sys/devices/virtual/tty" / ("tty" + std::to_string(i));
            std::filesystem::create_directories(own);
            std::filesystem::create_directory_symlink(own, std::filesystem::path(m.Root()) / "sys/class/tty" /
                                                               ("tty" + std::to_string(i)));
        }
        for (int a = 0; a * 4 < usbPorts; ++a) {
            const std::string serial = "FT4ZK" + std::to_string(100 + a);
            const auto usb = m.Usb("1-" + std::to_string(a + 1), "0403", "6011", "FTDI", "Quad RS232-HS", serial);
            for (int k = 0; k < 4 && a * 4 + k < usbPorts; ++k) {
                const std::string tty = "ttyUSB" + std::to_string(a * 4 + k);
                m.Terminal(tty, sysfsfixture::SysfsMachine::Interface(usb, k) / tty);
                m.Link("by-id", "usb-FTDI_Quad_RS232-HS_" + serial + "-if0" + std::to_string(k) + "-port0", tty);
                m.Link("by-path",
                       "pci-0000:00:14.0-usb-0:" + std::to_string(a + 1) + ":1." + std::to_string(k) + "-port0", tty);
            }
        }
        const std::string label = "fixture, " + std::to_string(usbPorts) + " USB port(s)";
        Row(label.c_str(), m.Root(), usbPorts >= 4 ? "FT4ZK100:3" : "FT4ZK100", 2000);
    }
    Row("this machine's /sys (no such adapter)", "/", "ZK4-NO-SUCH", 2000);
    return 0;
}
