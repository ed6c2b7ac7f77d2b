// Ports named by their adapters: the listing --list-ports prints and the
// names --port takes (a stable link, usb-serial= with one match, none and
// two), on a made-up Linux machine (a sysfs tree with /dev/serial links
// under a folder) and from a Windows device list as SetupAPI gives it (Wine
// lists no USB devices). Standard C++: the Windows part runs under Wine too.
#include "OsPortSource.h"
#include "PortIdentity.h"
#include "PortListing.h"
#include "PortNaming.h"
#include "WindowsDeviceList.h"
#ifndef _WIN32
#include "SysfsFixture.h"
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {
// The block of one port in a listing: its entry line and the indented lines after it.
std::string BlockOf(const std::string& listing, const std::string& comName) {
    // The "(" belongs to the search, so COM3 does not match the entry of COM33, and the newline
    // before it keeps a name inside a detail line from being taken for an entry.
    size_t at = listing.rfind("\n" + comName + "(", std::string::npos);
    // The first entry has no newline before it and is tested on its own at position 0; for a later
    // one, at + 1 steps over the newline that was matched.
    at = listing.compare(0, comName.size() + 1, comName + "(") == 0 ? 0 : at == std::string::npos ? at : at + 1;
    // An unlisted port gives an empty block; going on with npos would make substr throw.
    if (at == std::string::npos) return {};
    // Each round moves end to the start of the next line and goes on while that line is indented,
    // so the block stops at the next entry or at the end of the text. This relies on the last line
    // ending in a newline: a failed find would wrap end round to 0.
    size_t end = at;
    do end = listing.find('\n', end) + 1;
    while (end < listing.size() && listing[end] == ' ');
    return listing.substr(at, end - at);
}

} // namespace

#ifndef _WIN32
namespace {
using sysfsfixture::SysfsMachine;

// Turns an outcome into words, so that a failed row prints "refused" and not a bare number.
const char* OutcomeName(TNamedPort::Outcome o) {
    switch (o) {
    case TNamedPort::AsGiven: return "as given";
    case TNamedPort::Found: return "found";
    case TNamedPort::NotPresent: return "not present";
    case TNamedPort::Refused: return "refused";
    }
    // Reached just for a value outside the four enumerators; a new outcome needs its own case
    // above, or it is reported as "?".
    return "?";
}

// One of each: a one-port FTDI adapter, two ports of a four-port one
// (one serial number), two adapters that report the same serial number
// behind a hub, a cdc-acm device, a UART, an adapter pulled while listed
// and one whose strings hold control characters.
struct LinuxMachine : SysfsMachine {
    // Builds the tree in the order the tests count on. The expected COM names follow from the
    // terminal names: ttyUSB0 is COM33 and ttyUSB6 is COM39, ttyACM0 is COM65 and ttyS0 is COM1,
    // so renaming a terminal here changes the numbers expected below.
    LinuxMachine() {
        const fs::path ftdi = Usb("1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A10K4XYZ");
        Terminal("ttyUSB0", Interface(ftdi, 0) / "ttyUSB0");
        Link("by-id", "usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0", "ttyUSB0");
        Link("by-path", "pci-0000:00:14.0-usb-0:1:1.0-port0", "ttyUSB0");

        // Both terminals hang under one USB device and share its serial number, which leaves the
        // interface number, 0 or 1, as the part that tells them apart.
        const fs::path quad = Usb("1-2", "0403", "6011", "FTDI", "Quad RS232-HS", "FT4ZK401");
        Terminal("ttyUSB1", Interface(quad, 0) / "ttyUSB1");
        Terminal("ttyUSB2", Interface(quad, 1) / "ttyUSB2");
        Link("by-id", "usb-FTDI_Quad_RS232-HS_FT4ZK401-if00-port0", "ttyUSB1");
        Link("by-id", "usb-FTDI_Quad_RS232-HS_FT4ZK401-if01-port0", "ttyUSB2");
        Link("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB1");
        Link("by-path", "pci-0000:00:14.0-usb-0:2:1.1-port0", "ttyUSB2");

        // Same ids, same strings, same serial number and both on interface 0: the place in the USB
        // tree is the one difference. They get by-path links and no by-id links, as a by-id name
        // made from these strings would be the same for both.
        const fs::path twinA =
            Usb("1-3/1-3.1", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "0001");
        const fs::path twinB =
            Usb("1-3/1-3.2", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "0001");
        Terminal("ttyUSB3", Interface(twinA, 0) / "ttyUSB3");
        Terminal("ttyUSB4", Interface(twinB, 0) / "ttyUSB4");
        Link("by-path", "pci-0000:00:14.0-usb-0:3.1:1.0-port0", "ttyUSB3");
        Link("by-path", "pci-0000:00:14.0-usb-0:3.2:1.0-port0", "ttyUSB4");

        // The manufacturer is left empty and the product holds text outside ASCII. The terminal
        // sits on the interface folder itself, not in a ttyUSB folder below it as with the
        // adapters above.
        const fs::path acm = Usb("1-4", "2e8a", "000a", "", "ZK4 リーダ", "E660ABCD");
        Terminal("ttyACM0", Interface(acm, 0));
        Link("by-id", "usb-2e8a_ZK4_E660ABCD-if00", "ttyACM0");

        // Not under a USB device, so it has no ids, serial number or links to list.
        const fs::path uart = fs::path(Root()) / "sys/devices/pnp0/00:01";
        Write(uart / "tty" / "ttyS0" / "type", "4");
        Terminal("ttyS0", uart);

        // Pulled while listed: its class entry leads nowhere any more.
        const fs::path pulled = Usb("1-5", "0403", "6001", "FTDI", "FT232R USB UART", "GONE0001");
        Terminal("ttyUSB5", Interface(pulled, 0) / "ttyUSB5");
        // Removed after Terminal has made the class entry, so that the entry stays behind and
        // points to a missing folder; the other way round there would be nothing stale to skip.
        fs::remove_all(pulled);

        // An escape sequence that clears a terminal's screen, and a bell character inside the
        // serial number: both would act on the reader's terminal if the listing passed them
        // through.
        const fs::path odd = Usb("1-6", "1a86", "7523", "", "Evil\x1b[2J adapter", "X\x07Y");
        Terminal("ttyUSB6", Interface(odd, 0) / "ttyUSB6");
    }
};
} // namespace

// Takes the listing from the tree through the same source class a program uses, with a lister that
// looks under the test's root. Some blocks are compared whole, which fixes the order of their
// lines and the absence of others; for the rest one line is looked up.
TEST(PortNames, LinuxListingFromSysfsWithItsStableLinks) {
    LinuxMachine m;
    // The root is captured by value, so the lister holds its own copy of the path.
    OsPortSource ports({}, [root = m.Root()] { return ListSerialDevicesUnder(root); });
    ports.Refresh();
    const std::string listing = PortListingText(ports.Directory().Entries(), ShellQuoting::Posix);

    // The serial number occurs on one listed port, so the suggested name needs no interface,
    // although the usb line shows interface 0.
    EXPECT_EQ(BlockOf(listing, "COM33"), "COM33(FT232R USB UART " + m.Dev("ttyUSB0") +
                                             ", S/N A10K4XYZ)\n"
                                             "  device: " +
                                             m.Dev("ttyUSB0") +
                                             "\n"
                                             "  usb: 0403:6001, interface 0\n"
                                             "  manufacturer: FTDI\n"
                                             "  product: FT232R USB UART\n"
                                             "  serial number: A10K4XYZ\n"
                                             "  location: bus 1, port 1 (1-1)\n"
                                             "  by-id: " +
                                             m.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0") +
                                             "\n"
                                             "  by-path: " +
                                             m.Dev("serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0") +
                                             "\n"
                                             "  name: --port usb-serial=A10K4XYZ\n");
    // The ports of one adapter are named with their interface; adapters that
    // share a serial number are named by their by-path link.
    EXPECT_NE(BlockOf(listing, "COM35").find("  usb: 0403:6011, interface 1\n"), std::string::npos) << listing;
    // COM35 is ttyUSB2 on interface 1. The serial number alone would also name COM34, hence the
    // ":1" at the end.
    EXPECT_NE(BlockOf(listing, "COM35").find("  name: --port usb-serial=FT4ZK401:1\n"), std::string::npos) << listing;
    // The folder name 1-3.1 is read as bus 1 before the dash and the chain of ports 3.1 after it,
    // that is port 1 of the hub on port 3.
    EXPECT_NE(BlockOf(listing, "COM36").find("  location: bus 1, port 3.1 (1-3.1)\n"), std::string::npos) << listing;
    // Adding the interface would not help here, since both twins are on interface 0; the by-path
    // link is what remains to name one of them.
    EXPECT_NE(BlockOf(listing, "COM36")
                  .find("  name: --port " + m.Dev("serial/by-path/pci-0000:00:14.0-usb-0:3.1:1.0-port0") + "\n"),
              std::string::npos)
        << listing;
    // A whole comparison, so it also shows that a port without an adapter gets no usb, serial
    // number or name line.
    EXPECT_EQ(BlockOf(listing, "COM1"), "COM1(" + m.Dev("ttyS0") + ")\n  device: " + m.Dev("ttyS0") + "\n");
    // A pulled adapter is not listed; a device's control characters are shown, not sent.
    EXPECT_EQ(listing.find("GONE0001"), std::string::npos);
    EXPECT_EQ(listing.find('\x1b'), std::string::npos);
    EXPECT_EQ(listing.find('\x07'), std::string::npos);
    // The control bytes come out as a backslash, x and two upper-case hex digits: 1b is shown as
    // \x1B and 07 as \x07.
    EXPECT_NE(BlockOf(listing, "COM39").find("  product: Evil\\x1B[2J adapter\n  serial number: X\\x07Y\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(BlockOf(listing, "COM39").find("  name: "), std::string::npos) << "a serial number nobody can type";
    // In the port list's order.
    EXPECT_LT(listing.find("COM1("), listing.find("COM33("));
    EXPECT_LT(listing.find("COM39("), listing.find("COM65("));
}

// Runs in three stages on one machine: names turned into ports once, the same names matched again
// while adapters come, and a resolver asked at each open while an adapter goes and returns. The
// later stages change the tree, so their order matters.
TEST(PortNames, LinuxNamesByLinkAndSerialNumber) {
    LinuxMachine m;
    // A link elsewhere to a device the system does not list (a pseudo-terminal, say).
    fs::create_directories(m.Root() + "/etc/serial/by-id");
    // A plain file outside the device tree: it exists, so it can be opened by path, but the lister
    // does not report it.
    SysfsMachine::Write(m.Root() + "/unlisted", "");
    fs::create_symlink(m.Root() + "/unlisted", m.Root() + "/etc/serial/by-id/unlisted");
    // This path is never created. It stands in the port map for COM5, so that a mapped port whose
    // device is missing can be tested.
    const std::string gonePty = m.Root() + "/pts-gone";
    OsPortSource ports({{"COM5", gonePty}}, [root = m.Root()] { return ListSerialDevicesUnder(root); });
    // Serial numbers and the usb-serial prefix match without regard to case. An interface the
    // adapter does not have, FT4ZK401:2, is not present, while FT4ZK401 alone fits two ports and
    // is refused. COM33 is left as given although it is listed, because this step names ports by
    // adapter and leaves COM names to the caller.
    const struct {
        std::string text;
        TNamedPort::Outcome outcome;
        std::string comName;
        std::vector<std::string> says; // in the message
    } rows[] = {
        {m.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0"), TNamedPort::Found, "COM33", {}},
        {m.Dev("serial/by-path/pci-0000:00:14.0-usb-0:2:1.1-port0"), TNamedPort::Found, "COM35", {}},
        {m.Dev("ttyUSB1"), TNamedPort::Found, "COM34", {}},
        {"usb-serial=A10K4XYZ", TNamedPort::Found, "COM33", {}},
        {"usb-serial=a10k4xyz", TNamedPort::Found, "COM33", {}},
        {"USB-SERIAL=E660ABCD", TNamedPort::Found, "COM65", {}},
        {"usb-serial=FT4ZK401:1", TNamedPort::Found, "COM35", {}},
        // None: the list comes with it.
        {"usb-serial=NOPE", TNamedPort::NotPresent, "", {"no port is usb-serial=NOPE", "COM33(FT232R", "by-id: "}},
        {"usb-serial=FT4ZK401:2", TNamedPort::NotPresent, "", {"the ports are:"}},
        {m.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_GONE0001-if00-port0"),
         TNamedPort::NotPresent,
         "",
         {"no port is"}},
        // Two: refused, naming both.
        {"usb-serial=FT4ZK401",
         TNamedPort::Refused,
         "",
         {"names 2 ports: COM34 (" + m.Dev("ttyUSB1") + ", interface 0) and COM35 (" + m.Dev("ttyUSB2") +
              ", interface 1)",
          "(usb-serial=FT4ZK401:0)"}},
        {"usb-serial=0001",
         TNamedPort::Refused,
         "",
         {"COM36 (" + m.Dev("ttyUSB3"), "COM37 (" + m.Dev("ttyUSB4"), "by its path"}},
        {"usb-serial=", TNamedPort::Refused, "", {"needs the adapter's serial number"}},
        // Left to the command line's own reading.
        {"COM33", TNamedPort::AsGiven, "", {}},
        {gonePty, TNamedPort::AsGiven, "", {}},
        {m.Root() + "/etc/serial/by-id/unlisted", TNamedPort::AsGiven, "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const TNamedPort named = NamePortByAdapter(row.text, ports);
        EXPECT_STREQ(OutcomeName(named.outcome), OutcomeName(row.outcome)) << named.message;
        // The COM name is filled in for a port that was found and stays empty in the other rows,
        // so a caller has to look at the outcome first.
        EXPECT_EQ(named.comName, row.comName);
        for (const auto& s : row.says) EXPECT_NE(named.message.find(s), std::string::npos) << named.message;
    }

    // What a waiting station asks at every probe: the same name, matched
    // afresh, sees the adapter come; a pseudo-terminal or a mapped port is
    // there while its device is.
    std::string error;
    const auto match = [&](const std::string& text) {
        const auto name = ParsePortName(text, error);
        return name ? ports.Match(*name) : TPortMatch();
    };
    // COM5 is in the port map, but an entry there is not enough: the file it leads to has to
    // exist.
    EXPECT_EQ(match("COM5").kind, TPortMatch::None) << "mapped to a device that is not there";
    EXPECT_EQ(match(gonePty).kind, TPortMatch::None);
    // The same file that was left as given through its link above now matches by its own path,
    // because it exists, even though no listed device has it.
    const TPortMatch unlisted = match(m.Root() + "/unlisted");
    // Asserted, not expected: front() on an empty candidate list would be undefined behaviour.
    ASSERT_EQ(unlisted.kind, TPortMatch::One);
    EXPECT_EQ(unlisted.candidates.front().comName, "") << "no COM name yet: the caller gives it one";
    EXPECT_EQ(unlisted.candidates.front().path, m.Root() + "/unlisted");
    // The counterpart of the COM5 check above: the same name, this time mapped to a file that
    // exists, gives one match.
    OsPortSource mapped({{"COM5", m.Root() + "/unlisted"}}, [root = m.Root()] { return ListSerialDevicesUnder(root); });
    EXPECT_EQ(mapped.Match(*ParsePortName("COM5", error)).kind, TPortMatch::One);
    // Parsed before the adapter is there. The parsed name holds what to look for and not a port,
    // so it can be kept and matched again later.
    const auto later = ParsePortName("usb-serial=LATE0001", error);
    ASSERT_TRUE(later);
    EXPECT_EQ(ports.Match(*later).kind, TPortMatch::None);
    // Added behind the back of the same ports object. No Refresh is called in between, so the
    // match below succeeds because Match looks at the system afresh.
    const fs::path late = m.Usb("1-7", "0403", "6001", "FTDI", "FT232R USB UART", "LATE0001");
    m.Terminal("ttyUSB7", SysfsMachine::Interface(late, 0) / "ttyUSB7");
    const TPortMatch arrived = ports.Match(*later);
    ASSERT_EQ(arrived.kind, TPortMatch::One);
    // ttyUSB7 becomes COM40 by the same count that makes ttyUSB0 COM33.
    EXPECT_EQ(arrived.candidates.front().comName, "COM40");
    EXPECT_EQ(arrived.candidates.front().path, m.Dev("ttyUSB7"));

    // A run opens and locks a port named by its adapter by that name at
    // every open: the adapter that comes back under another number (after
    // a power cycle, say) is still the one opened, and one that is gone is
    // not replaced by whatever took its old number.
    const auto resolve =
        PortResolverFor(ports, {{"COM40", "usb-serial=LATE0001"},
                                {"COM33", m.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0")},
                                {"COM5", gonePty}});
    EXPECT_EQ(resolve("COM40"), m.Dev("ttyUSB7"));
    EXPECT_EQ(resolve("COM33"), m.Dev("ttyUSB0"));
    EXPECT_EQ(resolve("COM5"), gonePty) << "a path that is no listed port: the port map's";
    // COM34 is not among the names handed to the resolver, so it is looked up among the listed
    // ports.
    EXPECT_EQ(resolve("COM34"), m.Dev("ttyUSB1")) << "a COM name: the directory's";
    // Both the class entry and the device node go, as when an adapter is unplugged. The folder
    // below sys/devices stays, which lets the adapter return further down without being built
    // again.
    fs::remove(fs::path(m.Root()) / "sys/class/tty/ttyUSB7");
    fs::remove(m.Dev("ttyUSB7"));
    // An empty path and not the old one: a stale path could open whatever device has taken ttyUSB7
    // since.
    EXPECT_EQ(resolve("COM40"), "") << "gone";
    // The folder of the adapter added above as 1-7, with its serial number LATE0001 still in it.
    const fs::path back = fs::path(m.Root()) / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-7";
    // The terminal number changes from 7 to 9 while the serial number stays, so COM40 can be
    // resolved through usb-serial=LATE0001 but not through the terminal's number.
    m.Terminal("ttyUSB9", back / "1-7:1.0" / "ttyUSB9");
    EXPECT_EQ(resolve("COM40"), m.Dev("ttyUSB9")) << "back under another number";
}
#endif

namespace {
// Fields in order: instance id, location, location path and the name the device reports over the
// bus. The last three end up in the listing's location, location path and product lines; an empty
// one gives no line.
TWinDeviceNode Node(const std::string& id, const std::string& location = "", const std::string& path = "",
                    const std::string& bus = "") {
    return {id, location, path, bus};
}

// What SetupAPI says of: an FT232R (FTDI's bus driver), two ports of an
// FT4232H, two adapters of different makes that report one serial number,
// a cdc-acm device without a serial number, a motherboard UART and a port
// whose name cannot be read.
std::vector<TWinComPort> WindowsList() {
    // Shared ancestors. Each port below carries its chain of parents from the nearest upwards, and
    // the USB device that holds the serial number may be the port's own node or one further up.
    const TWinDeviceNode hub = Node("USB\\ROOT_HUB30\\4&2D4B5C&0&0");
    const TWinDeviceNode pci = Node("PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0");
    std::vector<TWinComPort> list;
    // The port's own id ends the serial number in an extra A, while the USB parent has it as
    // A10K4XYZ. The listing has to show the parent's form, and the location and product are the
    // parent's as well.
    list.push_back({Node("FTDIBUS\\VID_0403+PID_6001+A10K4XYZA\\0000"),
                    "COM5",
                    "USB Serial Port",
                    "USB Serial Port (COM5)",
                    "FTDI",
                    {Node("USB\\VID_0403&PID_6001\\A10K4XYZ", "Port_#0004.Hub_#0001",
                          "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)", "FT232R USB UART"),
                     hub, pci}});
    // The parent of both ports: it alone holds the plain serial number, the location and the
    // product name, while the interface nodes between it and the ports hold the interface number.
    const TWinDeviceNode quad = Node("USB\\VID_0403&PID_6011\\FT4ZK401", "Port_#0002.Hub_#0001",
                                     "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", "Quad RS232-HS");
    // For i = 0 this gives suffix A, COM7 and interface MI_00; for i = 1 suffix B, COM8 and MI_01.
    // The interface node has a location of its own, which must not win over that of the adapter.
    for (int i = 0; i < 2; ++i)
        list.push_back(
            {Node("FTDIBUS\\VID_0403+PID_6011+FT4ZK401" + std::string(1, char('A' + i)) + "\\0000"),
             "COM" + std::to_string(7 + i),
             "USB Serial Port",
             "USB Serial Port (COM" + std::to_string(7 + i) + ")",
             "FTDI",
             {Node("USB\\VID_0403&PID_6011&MI_0" + std::to_string(i) + "\\6&1F0E2A&0&000" + std::to_string(i),
                   "0000.0014.0000.002.000.000.000.000.000"),
              quad, hub, pci}});
    // Here the port's own node is the USB device, so the serial number is the last part of its own
    // id and no parent is needed.
    list.push_back(
        {Node("USB\\VID_10C4&PID_EA60\\0001", "Port_#0001.Hub_#0002", "", "CP2102 USB to UART Bridge Controller"),
         "COM9",
         "Silicon Labs CP210x USB to UART Bridge",
         "Silicon Labs CP210x USB to UART Bridge (COM9)",
         "Silicon Labs",
         {hub, pci}});
    // Another vendor and product with the same serial number as COM9: a search by serial number
    // does not look at the ids, so it finds both.
    list.push_back({Node("USB\\VID_067B&PID_2303\\0001", "Port_#0003.Hub_#0002", "", "USB-Serial Controller"),
                    "COM10",
                    "Prolific USB-to-Serial Comm Port",
                    "Prolific USB-to-Serial Comm Port (COM10)",
                    "Prolific",
                    {hub, pci}});
    // The last part of this id holds "&" signs: it is an instance Windows made up for a device
    // that reports no serial number.
    list.push_back({Node("USB\\VID_2E8A&PID_000A\\5&2A3B4C5D&0&3", "Port_#0003.Hub_#0001", "", "ZK4 リーダ"),
                    "COM3",
                    "USB シリアル デバイス",
                    "USB シリアル デバイス (COM3)",
                    "Microsoft",
                    {hub, pci}});
    // cdc-acm on Windows' own driver, one interface of a composite device.
    list.push_back({Node("USB\\VID_2E8A&PID_000A&MI_00\\6&3B1C2D&0&0000", "0000.0014.0000.005.000.000.000.000.000", "",
                         "ZK4 Serial"),
                    "COM4",
                    "USB シリアル デバイス",
                    "USB シリアル デバイス (COM4)",
                    "Microsoft",
                    {Node("USB\\VID_2E8A&PID_000A\\E660ABCD", "Port_#0005.Hub_#0001", "", "ZK4 リーダ"), hub, pci}});
    // No USB node in the whole chain, so there are no ids or serial number to find.
    list.push_back({Node("ACPI\\PNP0501\\1"),
                    "COM1",
                    "通信ポート",
                    "通信ポート (COM1)",
                    "(標準ポート)",
                    {Node("ACPI\\PNP0A08\\0")}});
    list.push_back({Node("USB\\VID_0403&PID_6001\\BROKEN01"), "", "USB Serial Port", "", "FTDI", {}});
    return list;
}
} // namespace

TEST(PortNames, WindowsListingFromTheDeviceList) {
    const auto devices = SerialDevicesFromWindowsList(WindowsList());
    // Nine entries go in, and BROKEN01, which has an empty port name, is dropped. Asserted because
    // the blocks below make little sense on a wrong list.
    ASSERT_EQ(devices.size(), 8u) << "the port without a name is left out";
    TPortDirectory directory;
    // The first argument, the port map, is empty, so the names come from the devices alone.
    directory.BuildFromSystemNames({}, devices);
    const std::string listing = PortListingText(directory.Entries(), ShellQuoting::Windows);

    // No interface on the usb line, because no id in the chain has an MI_ part. The ids are shown
    // in lower case, though these happen to hold digits alone.
    EXPECT_EQ(BlockOf(listing, "COM5"), "COM5(USB Serial Port, S/N A10K4XYZ)\n"
                                        "  device: \\\\.\\COM5\n"
                                        "  friendly name: USB Serial Port (COM5)\n"
                                        "  usb: 0403:6001\n"
                                        "  manufacturer: FTDI\n"
                                        "  product: FT232R USB UART\n"
                                        "  serial number: A10K4XYZ\n"
                                        "  location: Port_#0004.Hub_#0001\n"
                                        "  location path: PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)\n"
                                        "  name: --port usb-serial=A10K4XYZ\n");
    // The interface comes from MI_01 in the middle node, the serial number, location and product
    // from the adapter above it.
    EXPECT_EQ(BlockOf(listing, "COM8"), "COM8(USB Serial Port, S/N FT4ZK401)\n"
                                        "  device: \\\\.\\COM8\n"
                                        "  friendly name: USB Serial Port (COM8)\n"
                                        "  usb: 0403:6011, interface 1\n"
                                        "  manufacturer: FTDI\n"
                                        "  product: Quad RS232-HS\n"
                                        "  serial number: FT4ZK401\n"
                                        "  location: Port_#0002.Hub_#0001\n"
                                        "  location path: PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)\n"
                                        "  name: --port usb-serial=FT4ZK401:1\n");
    // A generated instance is no serial number.
    EXPECT_EQ(BlockOf(listing, "COM3"), "COM3(USB シリアル デバイス)\n"
                                        "  device: \\\\.\\COM3\n"
                                        "  friendly name: USB シリアル デバイス (COM3)\n"
                                        "  usb: 2e8a:000a\n"
                                        "  manufacturer: Microsoft\n"
                                        "  product: ZK4 リーダ\n"
                                        "  location: Port_#0003.Hub_#0001\n");
    // Interface 0 is known, yet the name has no ":0": one port has this serial number, so the
    // number is enough. The product is the parent's name and not the interface's own "ZK4 Serial".
    EXPECT_EQ(BlockOf(listing, "COM4"), "COM4(USB シリアル デバイス, S/N E660ABCD)\n"
                                        "  device: \\\\.\\COM4\n"
                                        "  friendly name: USB シリアル デバイス (COM4)\n"
                                        "  usb: 2e8a:000a, interface 0\n"
                                        "  manufacturer: Microsoft\n"
                                        "  product: ZK4 リーダ\n"
                                        "  serial number: E660ABCD\n"
                                        "  location: Port_#0005.Hub_#0001\n"
                                        "  name: --port usb-serial=E660ABCD\n");
    EXPECT_EQ(BlockOf(listing, "COM1"), "COM1(通信ポート)\n"
                                        "  device: \\\\.\\COM1\n"
                                        "  friendly name: 通信ポート (COM1)\n"
                                        "  manufacturer: (標準ポート)\n");
    // COM10 reports 0001 as well, and this list gives no by-path link to fall back on, so no name
    // is offered.
    EXPECT_EQ(BlockOf(listing, "COM9").find("  name: "), std::string::npos) << "its serial number is not its own";
    // By number, not by text: as plain text COM10 would come before COM9.
    EXPECT_LT(listing.find("COM9("), listing.find("COM10("));
}

// Matches names against a fixed directory, with no system behind it. The ":0" rows show that an
// interface must be known to be matched: COM4 has MI_00 and is found, while COM5 has no interface
// number and is not taken as 0.
TEST(PortNames, WindowsNamesBySerialNumber) {
    TPortDirectory directory;
    directory.BuildFromSystemNames({}, SerialDevicesFromWindowsList(WindowsList()));
    const struct {
        const char* text;
        TPortMatch::Kind kind;
        std::vector<std::string> candidates;
    } rows[] = {
        {"usb-serial=A10K4XYZ", TPortMatch::One, {"COM5"}},
        {"usb-serial=a10k4xyz", TPortMatch::One, {"COM5"}},
        {"usb-serial=FT4ZK401:1", TPortMatch::One, {"COM8"}},
        {"usb-serial=FT4ZK401", TPortMatch::Several, {"COM7", "COM8"}},
        {"usb-serial=0001", TPortMatch::Several, {"COM9", "COM10"}},
        {"usb-serial=E660ABCD:0", TPortMatch::One, {"COM4"}},
        {"usb-serial=NOPE", TPortMatch::None, {}},
        {"usb-serial=A10K4XYZ:0", TPortMatch::None, {}}, // a one-port adapter without interfaces
        {"usb-serial=5&2A3B4C5D&0&3", TPortMatch::None, {}},
        {"com5", TPortMatch::One, {"COM5"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto name = ParsePortName(row.text, error);
        ASSERT_TRUE(name) << error;
        const TPortMatch m = MatchPortName(*name, directory.Entries());
        EXPECT_EQ(m.kind, row.kind);
        std::vector<std::string> names;
        for (const auto& c : m.candidates) names.push_back(c.comName);
        // The order counts too: candidates come in the directory's order, COM9 before COM10.
        EXPECT_EQ(names, row.candidates);
        if (m.kind == TPortMatch::Several) {
            const std::string why = SeveralPortsText(*name, m);
            // The message must give each candidate with its device path, so that the person can
            // tell the ports apart.
            for (const auto& c : row.candidates) EXPECT_NE(why.find(c + " (\\\\.\\" + c), std::string::npos) << why;
        }
    }
}

// Serial numbers with a colon of their own, and texts that are not UTF-8.
TEST(PortNames, OddSerialNumbersAndTexts) {
    // Sets what these checks need and leaves the other fields at their defaults. The path is
    // stored both in the entry and in its device, as for a port that was really listed.
    auto entry = [](const std::string& com, const std::string& serial, int interfaceNumber) {
        TPortDirectoryEntry e;
        e.comName = com;
        e.path = "/dev/" + com;
        e.device.path = e.path;
        e.device.serialNumber = serial;
        e.device.interfaceNumber = interfaceNumber;
        return e;
    };
    const std::vector<TPortDirectoryEntry> entries = {entry("COM33", "AB:12", 0), entry("COM34", "CD", 0),
                                                      entry("COM35", "CD", 1), entry("COM36", "it's", 0)};
    // A colon is ambiguous. The whole text is tried as a serial number, so AB:12 finds COM33 and
    // is not read as interface 12 of AB. AB:12:0 is split at its last colon, CD:01 is read as the
    // number 1, and CD:x, having no number, finds nothing.
    const struct {
        const char* text;
        std::vector<std::string> candidates;
    } rows[] = {
        {"usb-serial=AB:12", {"COM33"}}, // taken whole: an adapter reports it so
        {"usb-serial=AB:12:0", {"COM33"}}, {"usb-serial=CD:1", {"COM35"}}, {"usb-serial=CD:01", {"COM35"}},
        {"usb-serial=CD:x", {}},           {"usb-serial=AB", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto name = ParsePortName(row.text, error);
        ASSERT_TRUE(name);
        std::vector<std::string> names;
        for (const auto& c : MatchPortName(*name, entries).candidates) names.push_back(c.comName);
        EXPECT_EQ(names, row.candidates);
    }
    // A unique serial number is used as it is, colon included; CD is on two ports, so its name
    // gets the interface.
    EXPECT_EQ(AdapterNameFor(entries[0], entries), "usb-serial=AB:12");
    EXPECT_EQ(AdapterNameFor(entries[2], entries), "usb-serial=CD:1");
    // A single quote cannot stand inside single quotes in a POSIX shell: the quoting is closed, an
    // escaped quote is added and the quoting is opened again, giving 'usb-serial=it'\''s'.
    EXPECT_NE(PortListingText(entries, ShellQuoting::Posix).find("  name: --port 'usb-serial=it'\\''s'\n"),
              std::string::npos);

    EXPECT_EQ(PrintableText("ok リーダ"), "ok リーダ");
    // Carriage return and line feed are escaped as well, so a device's text cannot start a new
    // line in the listing and pass for an entry.
    EXPECT_EQ(PrintableText("a\x1b[31mb\r\n"), "a\\x1B[31mb\\x0D\\x0A");
    // FF never occurs in UTF-8. C3 needs a continuation byte and "(" is none, so C3 alone is
    // escaped and "(" is kept. C2 9B is well formed but encodes a control character, so both of
    // its bytes are escaped.
    EXPECT_EQ(PrintableText("\xff\xc3(\xc2\x9b"
                            "x"),
              "\\xFF\\xC3(\\xC2\\x9Bx")
        << "not UTF-8, and a C1 control";
    // The bytes follow the three-byte pattern and would give U+D800, which UTF-8 does not allow,
    // so a check of the bit pattern alone is not enough.
    EXPECT_EQ(PrintableText("\xed\xa0\x80"), "\\xED\\xA0\\x80") << "a surrogate";
}
