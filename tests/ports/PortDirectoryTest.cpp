/*
 * Checks how a port directory gives devices COM names and finds their paths again. Explicit
 * entries, parsed from a port map, are placed first and claim their names; the devices then get
 * names derived from their paths or taken from the system. PathOf and Entries reflect the last
 * build, so a Build call comes before them.
 */
#include "PortDirectory.h"

#include <gtest/gtest.h>

namespace {
TSerialDevice Dev(const std::string& path, const std::string& desc = "") {
    TSerialDevice d;
    d.path = path;
    d.description = desc;
    return d;
}
} // namespace

TEST(PortDirectory, LinuxNamesByDeviceKind) {
    TPortDirectory dir;
    // ttyS counts from COM1, ttyUSB from COM33 and ttyACM from COM65, so ttyUSB1 is 33 + 1 =
    // COM34. ttyS40 would be COM41, inside the ttyUSB range, so it joins the other kinds from
    // COM97 on. Those are numbered by path, not by input order: rfcomm0, ttyAMA0, ttyS40.
    dir.BuildFromPaths({}, {Dev("/dev/ttyUSB1", "FT232R USB UART"), Dev("/dev/ttyS0"), Dev("/dev/ttyACM0"),
                            Dev("/dev/ttyAMA0"), Dev("/dev/rfcomm0"), Dev("/dev/ttyS40")});
    EXPECT_EQ(dir.PathOf("COM34"), "/dev/ttyUSB1");
    EXPECT_EQ(dir.PathOf("COM1"), "/dev/ttyS0");
    EXPECT_EQ(dir.PathOf("COM65"), "/dev/ttyACM0");
    EXPECT_EQ(dir.PathOf("COM97"), "/dev/rfcomm0");
    EXPECT_EQ(dir.PathOf("COM98"), "/dev/ttyAMA0");
    EXPECT_EQ(dir.PathOf("COM99"), "/dev/ttyS40");
    EXPECT_EQ(dir.PathOf("COM2"), "");
    for (const auto& e : dir.Entries())
        EXPECT_NE(e.description.find(e.path), std::string::npos) << "the path is shown: " << e.description;
}

TEST(PortDirectory, ExplicitEntriesComeFirstAndWin) {
    std::string error;
    // The blanks and the lower-case "com5" are deliberate: the entry must still be found as COM5.
    auto map = TPortDirectory::ParsePortMap("COM1=/dev/pts/3, com5 = /dev/pts/4", error);
    ASSERT_TRUE(map) << error;
    TPortDirectory dir;
    dir.BuildFromPaths(*map, {Dev("/dev/ttyS0"), Dev("/dev/pts/4")});
    ASSERT_GE(dir.Entries().size(), 3u);
    EXPECT_EQ(dir.Entries()[0].comName, "COM1");
    EXPECT_EQ(dir.PathOf("COM1"), "/dev/pts/3");
    EXPECT_EQ(dir.PathOf("COM5"), "/dev/pts/4");
    EXPECT_EQ(dir.PathOf("COM97"), "/dev/ttyS0") << "ttyS0's own name is taken";
    EXPECT_EQ(dir.Entries().size(), 3u) << "a mapped path is not listed twice";
}

TEST(PortDirectory, MalformedPortMaps) {
    // In turn: no "=", a wrong prefix, a number just below and just above 1 to 255, no path, and
    // one name given twice.
    for (const char* bad : {"COM1", "PORT1=/dev/x", "COM0=/dev/x", "COM256=/dev/x", "COM1=", "COM1=/a,COM1=/b"}) {
        std::string error;
        EXPECT_FALSE(TPortDirectory::ParsePortMap(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    auto empty = TPortDirectory::ParsePortMap("", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(PortDirectory, SystemNamesWithAnUnreadableName) {
    TPortDirectory dir;
    TSerialDevice a = Dev("\\\\.\\COM3", "USB Serial Port");
    a.name = "COM3";
    TSerialDevice b = Dev("\\\\?\\usb#vid_0403", "Broken");
    // The second device has no system name, so its path stands in for it and the port stays in the
    // list.
    dir.BuildFromSystemNames({}, {a, b});
    ASSERT_EQ(dir.Entries().size(), 2u);
    EXPECT_EQ(dir.Entries()[0].comName, "COM3");
    EXPECT_EQ(dir.Entries()[1].comName, "\\\\?\\usb#vid_0403");
}

// The controller's port numbers end at COM255: a system name beyond would be
// cut to a byte and scanned as another port.
TEST(PortDirectory, SystemNamesBeyondCom255AreLeftOut) {
    std::vector<TSerialDevice> devices;
    for (const char* name : {"COM255", "COM256", "COM300", "com4096", "COM3"}) {
        TSerialDevice d = Dev(std::string("\\\\.\\") + name, "USB Serial Port");
        d.name = name;
        devices.push_back(d);
    }
    TPortDirectory dir;
    dir.BuildFromSystemNames({}, devices);
    std::vector<std::string> names;
    for (const auto& e : dir.Entries()) names.push_back(e.comName);
    EXPECT_EQ(names, (std::vector<std::string>{"COM255", "COM3"}));
}
