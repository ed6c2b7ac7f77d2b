// The machine's serial ports without Qt: on Linux from sysfs (a made-up tree
// here, and the machine's own against QSerialPortInfo where Qt is built); on
// Windows from the system, under Wine with the COM port the Wine prefix maps
// for the serial tests.
#include "OsPortSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef ZK4_WITH_QT_PORT_INFO
#include <QSerialPortInfo>
#endif

namespace fs = std::filesystem;

#ifndef _WIN32
namespace {
// Creates the parent folders first, so attributes can be written in any order. The text gets a
// line end, as sysfs attributes have one; the expected values below have none, so the reader must
// strip it.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// A terminal as sysfs shows it: class/tty/<name> leads to the terminal's own
// folder under devices/, whose "device" leads to the hardware (if any).
void AddTerminal(const fs::path& root, const std::string& name, const std::string& deviceDir,
                 const std::string& uartType = "") {
    const fs::path own = root / "devices" / deviceDir / "tty" / name;
    fs::create_directories(own);
    // A relative link is resolved from the folder that holds it, so "../.." climbs over <name> and
    // tty to devices/<deviceDir>. Terminals under "virtual" get no such link, which is what marks
    // them as having no hardware.
    if (!deviceDir.empty() && deviceDir.rfind("virtual", 0) != 0) fs::create_directory_symlink("../..", own / "device");
    if (!uartType.empty()) Write(own / "type", uartType);
    fs::create_directories(root / "class" / "tty");
    fs::create_directory_symlink(own, root / "class" / "tty" / name);
}
} // namespace

TEST(OsPortSource, LinuxListsTerminalsWithHardwareAndDescribesUsbAdapters) {
    // The process number keeps parallel runs apart. A tree left by an earlier run with the same
    // number must go first, since creating a link that already exists throws.
    const fs::path root = fs::temp_directory_path() / ("zk4-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    AddTerminal(root, "ttyS0", "pnp0/00:01", "4");       // a 16550A
    AddTerminal(root, "ttyS1", "platform/serial8250", "0"); // a name without a UART
    AddTerminal(root, "ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
    AddTerminal(root, "ttyACM0", "usb1/1-2/1-2:1.0");
    AddTerminal(root, "ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1"); // no node in /dev
    AddTerminal(root, "tty0", "virtual");
    // The USB attributes sit on the adapter's folder, above the one "device" leads to: two levels
    // up for ttyUSB0 (1-1/1-1:1.0/ttyUSB0), but one for ttyACM0 (1-2/1-2:1.0). The lister
    // therefore has to find them at either depth.
    const fs::path ftdi = root / "devices" / "usb1" / "1-1";
    Write(ftdi / "idVendor", "0403");
    Write(ftdi / "idProduct", "6001");
    Write(ftdi / "product", "FT232R USB UART");
    Write(ftdi / "manufacturer", "FTDI");
    Write(ftdi / "serial", "A10K4XYZ");
    const fs::path acm = root / "devices" / "usb1" / "1-2";
    Write(acm / "idVendor", "2e8a");
    Write(acm / "idProduct", "000a");
    Write(acm / "product", "ZK4 リーダ");
    // Plain files serve as device nodes here. Each terminal to be left out fails on one point
    // only: ttyS1 has a node and hardware but type 0, tty0 has a node but no hardware, and ttyUSB1
    // has hardware but no node.
    for (const char* node : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0", "tty0"}) Write(root / "dev" / node, "");

    const std::string dev = (root / "dev").string();
    const auto devices = ListSerialDevicesIn((root / "class" / "tty").string(), dev);
    // Six terminals less those three leave three. They are expected in path order (ttyACM0, ttyS0,
    // ttyUSB0), not in the order they were created; the count is asserted because the indexing
    // below relies on it.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, dev + "/ttyACM0");
    EXPECT_EQ(devices[0].description, "ZK4 リーダ");
    EXPECT_EQ(devices[0].vendorId, 0x2e8a);
    EXPECT_EQ(devices[1].path, dev + "/ttyS0");
    EXPECT_EQ(devices[1].description, "");
    // Without USB attributes the ids stay at -1, which no four-digit hexadecimal id can produce.
    EXPECT_EQ(devices[1].vendorId, -1);
    EXPECT_EQ(devices[2].path, dev + "/ttyUSB0");
    EXPECT_EQ(devices[2].description, "FT232R USB UART");
    EXPECT_EQ(devices[2].manufacturer, "FTDI");
    EXPECT_EQ(devices[2].serialNumber, "A10K4XYZ");
    EXPECT_EQ(devices[2].vendorId, 0x0403);
    EXPECT_EQ(devices[2].productId, 0x6001);

    // Named as the port directory names them, explicit entries first.
    TPortDirectory directory;
    // Each kind of device counts from its own base: ttyACM0 becomes COM65, ttyS0 COM1 and ttyUSB0
    // COM33. The path is appended to the description, and stands alone without a leading blank
    // where there is none, as for ttyS0.
    directory.BuildFromPaths({{"COM5", "/dev/pts/3"}}, devices);
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& e : directory.Entries()) named.emplace_back(e.comName, e.description);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"COM5", "/dev/pts/3"},
        {"COM65", "ZK4 リーダ " + dev + "/ttyACM0"},
        {"COM1", dev + "/ttyS0"},
        {"COM33", "FT232R USB UART " + dev + "/ttyUSB0"},
    };
    EXPECT_EQ(named, expected);
    fs::remove_all(root);
}

#ifdef ZK4_WITH_QT_PORT_INFO
// Compares paths as sets, so neither the order nor a repeated entry matters, and descriptions are
// not compared.
TEST(OsPortSource, ThisMachineListsThePortsQtLists) {
    std::set<std::string> ours, qts;
    for (const auto& d : ListSerialDevices()) ours.insert(d.path);
    for (const auto& info : QSerialPortInfo::availablePorts()) qts.insert(info.systemLocation().toStdString());
    EXPECT_EQ(ours, qts);
}
#endif
#endif

TEST(OsPortSource, ExplicitEntriesComeFirstAndResolve) {
#ifdef _WIN32
    const std::string mapped = "\\\\.\\COM7";
#else
    const std::string mapped = "/dev/pts/7";
#endif
    // The mapped device need not exist, as nothing opens it. The machine's own ports may follow in
    // the list, so only the first entry is checked.
    OsPortSource ports({{"COM250", mapped}});
    const auto list = ports.PresentPorts();
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->empty());
    EXPECT_EQ((*list)[0].PortName, "COM250");
    EXPECT_EQ(ports.Resolve("COM250"), mapped);
    EXPECT_EQ(ports.Resolve("COM251"), "");
}

#ifdef ZK4_WINE_TEST_PORT
// Wine lists a port mapped under HKLM\Software\Wine\Ports in the system's
// serial device map, whether or not its device is there.
TEST(OsPortSource, WindowsListsThePortsOfTheSystemsSerialDeviceMap) {
    // Without explicit entries, whatever is listed comes from the system.
    OsPortSource ports;
    const auto list = ports.PresentPorts();
    ASSERT_NE(list, nullptr);
    const auto it = std::find_if(list->begin(), list->end(),
                                 [](const COMPPORT_NMAE& p) { return p.PortName == ZK4_WINE_TEST_PORT; });
    ASSERT_NE(it, list->end()) << ZK4_WINE_TEST_PORT " is not listed; scripts/windows-test.sh maps it";
    EXPECT_EQ(ports.Resolve(ZK4_WINE_TEST_PORT), "\\\\.\\" ZK4_WINE_TEST_PORT);
    for (const auto& p : *list) {
        SCOPED_TRACE(p.PortName);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The next check skips those three letters and reads the number.
        EXPECT_EQ(p.PortName.rfind("COM", 0), 0u);
        EXPECT_LE(std::atoi(p.PortName.c_str() + 3), 255);
    }
}
#endif

TEST(OsPortSource, PortMapFromTheOptionOrElseTheEnvironment) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;
#ifdef _WIN32
    _putenv_s("ZK4_PORT_MAP", "COM6=/dev/pts/6");
#else
    setenv("ZK4_PORT_MAP", "COM6=/dev/pts/6", 1);
#endif
    ASSERT_TRUE(ReadPortMap("", entries, error));
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"COM6", "/dev/pts/6"}}));
    // The variable still says COM6, so getting COM5 alone shows that the option replaces the
    // environment instead of adding to it, and that entries from the previous call are dropped.
    ASSERT_TRUE(ReadPortMap("COM5=/dev/pts/5", entries, error));
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"COM5", "/dev/pts/5"}}));
    EXPECT_FALSE(ReadPortMap("COM300=/dev/pts/5", entries, error));
    EXPECT_NE(error.find("COM1 to COM255"), std::string::npos) << error;
}
