/*
 * Checks how ports from a source are counted and ordered, how an entry text is built, and how a
 * port number is read back from it. A fake source hands a fixed list, or null, to TEnumCom;
 * EnumComPorts has to run before Ports is read, since it fills that vector. The later tests call
 * free functions on entry texts, where a second order matters: the dialog's list sorts by text
 * alone, so its first entry can differ from the first enumerated one.
 */
#include "EnumCom.h"

#include <gtest/gtest.h>

namespace {
class ListSource : public IComPortSource {
public:
    // With fail set, PresentPorts gives null whatever the list holds; otherwise each call hands
    // out a fresh copy.
    explicit ListSource(std::vector<COMPPORT_NMAE> p, bool fail = false) : ports(std::move(p)), fail(fail) {}
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        if (fail) return nullptr;
        return std::make_unique<std::vector<COMPPORT_NMAE>>(ports);
    }
    std::vector<COMPPORT_NMAE> ports;
    bool fail;
};

std::vector<std::string> Names(const TEnumCom& e) {
    std::vector<std::string> n;
    for (const auto& p : e.Ports) n.push_back(p.PortName);
    return n;
}
} // namespace

// One-digit numbers go to the front and the others follow by text: COM9 comes first, then COM100
// before COM12, because '0' sorts before '2'.
TEST(EnumCom, SortsOneDigitNumbersFirstAndIgnoresCase) {
    const struct {
        std::vector<std::string> in, out;
    } rows[] = {
        {{"COM10", "COM3", "COM1"}, {"COM1", "COM3", "COM10"}},
        {{"com10", "COM2"}, {"COM2", "com10"}},
        {{"COM12", "COM100", "COM9"}, {"COM9", "COM100", "COM12"}},
        {{"COM33", "COM97", "COM4", "COM65"}, {"COM4", "COM33", "COM65", "COM97"}},
    };
    for (const auto& r : rows) {
        std::vector<COMPPORT_NMAE> ports;
        for (const auto& n : r.in) ports.push_back({n, "desc " + n});
        ListSource src(ports);
        TEnumCom e(src);
        EXPECT_EQ(e.EnumComPorts(), int(r.in.size()));
        EXPECT_EQ(Names(e), r.out);
        // Each description was made from its own port's name, so a sort that moved names without
        // descriptions would fail here.
        for (const auto& p : e.Ports) EXPECT_EQ(p.DeviceDesc, "desc " + p.PortName);
    }
}

TEST(EnumCom, NoPortsOrNoDeviceSet) {
    ListSource empty({});
    TEnumCom a(empty);
    EXPECT_EQ(a.EnumComPorts(), 0);
    EXPECT_TRUE(a.Ports.empty());
    // The list does hold COM1, so a count of 0 comes from the null result.
    ListSource broken({{"COM1", ""}}, true);
    TEnumCom b(broken);
    EXPECT_EQ(b.EnumComPorts(), 0);
    EXPECT_TRUE(b.Ports.empty());
}

TEST(EnumCom, PortNumbersFromNamesAndEntries) {
    EXPECT_EQ(PortNumberOf("COM3"), 3);
    EXPECT_EQ(PortNumberOf("COM12"), 12);
    EXPECT_EQ(PortNumberOfEntry("COM4(USB Serial Port (COM4))"), 4);
    EXPECT_EQ(PortNumberOfEntry("COM7(Adapter (rev. 2))"), 7);
    EXPECT_EQ(PortNumberOfEntry("COM97"), 97);
    for (const char* bad : {"COM", "COMx", "", "/dev/pts/3", "COM1x"}) EXPECT_THROW(PortNumberOf(bad), std::invalid_argument) << bad;
    EXPECT_EQ(PortEntryText({"COM3", "USB Serial Port"}), "COM3(USB Serial Port)");
    // A serial number tells two adapters of one kind apart; the number is still read before the first "(".
    EXPECT_EQ(PortEntryText({"COM5", "USB Serial Port", "A10K4XYZ"}), "COM5(USB Serial Port, S/N A10K4XYZ)");
    EXPECT_EQ(PortEntryText({"COM6", "", "A1(2)"}), "COM6(S/N A1(2))");
    EXPECT_EQ(PortNumberOfEntry(PortEntryText({"COM6", "", "A1(2)"})), 6);
}

// The dialog's sorted list is by text, so its first entry is not the first
// enumerated one.
TEST(EnumCom, TheEntryTheSortedListShowsFirst) {
    const struct {
        std::vector<std::string> entries;
        int first;
    } rows[] = {
        {{"COM2(a)", "COM3(b)", "COM10(c)"}, 2},
        {{"COM1(x)", "COM10(x)"}, 0}, // "(" before any digit
        {{"com9(a)", "COM12(b)", "Com100(c)"}, 2},
        {{"COM3(b)"}, 0},
        {{}, -1},
    };
    for (const auto& r : rows) EXPECT_EQ(FirstShownEntry(r.entries), r.first) << ::testing::PrintToString(r.entries);
    // Letters fold to lower case, as the list box compares: "_" sorts before any letter.
    EXPECT_TRUE(PortEntryBefore("_X(a)", "COM1(a)"));
    // Equal once folded, so neither comes before the other, as a sort requires of its comparison.
    EXPECT_FALSE(PortEntryBefore("COM1(a)", "com1(a)"));
    EXPECT_FALSE(PortEntryBefore("com1(a)", "COM1(a)"));
}
