// The port that is scanned is the port the person chose: the preselected
// entry of the open-port dialog, and port numbers the controller cannot take,
// against simulated ports in virtual time.
#include "PortMenu.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Lines = std::vector<std::string>;

// The machine's ports in the order the platform enumerates them.
class ListedPorts : public IComPortSource {
public:
    explicit ListedPorts(Lines names) : names_(std::move(names)) {}
    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override {
        auto list = std::make_unique<std::vector<COMPPORT_NMAE>>();
        for (const auto& n : names_) list->push_back({n, "USB Serial Port (" + n + ")"});
        return list;
    }

private:
    Lines names_;
};

TStartupOutcome Startup(UpdateRig& rig, IComPortSource& ports,
                        std::function<void(const TOpenPortDialogSetup&, TOpenPortDialogResult&)> choose = {}) {
    rig.dialog.choose = std::move(choose);
    TStartupPeople people{&rig.dialog, &rig.scan, &rig.commands};
    return ConnectAtStartup(*rig.win, ports, people, rig.state.Settings.BpsMode);
}

// Chooses the entry of `port` as it stands in the list offered.
void Choose(const std::string& port, const TOpenPortDialogSetup& setup, TOpenPortDialogResult& r) {
    for (size_t i = 0; i < setup.entries.size(); ++i)
        if (setup.entries[i].rfind(port + "(", 0) == 0) r.selected = int(i);
}
} // namespace

// COM1, the current port, is not on the machine: the entry the sorted list
// shows first is preselected, and pressing Open scans that one.
TEST(PortChoice, WithoutTheCurrentPortTheFirstShownEntryIsPreselected) {
    const struct {
        Lines enumerated;
        std::string shownFirst;
    } rows[] = {
        {{"COM2", "COM10", "COM3"}, "COM10"},
        {{"COM3", "COM2"}, "COM2"},
        {{"COM9", "com12", "COM100"}, "COM100"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shownFirst);
        UpdateRig rig;
        for (const auto& n : r.enumerated) rig.AddEmptyPort(n);
        rig.AddDevice(r.shownFirst);
        rig.CreateController();
        ListedPorts ports(r.enumerated);
        const TStartupOutcome out = Startup(rig, ports);
        const TOpenPortDialogSetup& offered = rig.dialog.offered;
        ASSERT_GE(offered.selected, 0);
        EXPECT_EQ(offered.entries[size_t(offered.selected)].substr(0, r.shownFirst.size() + 1), r.shownFirst + "(");
        EXPECT_TRUE(out.found);
        EXPECT_EQ(rig.backend->opens.front(), r.shownFirst) << "the scan tries the entry the person saw chosen";
    }
}

TEST(PortChoice, WithNothingSelectedAfterARefreshTheFirstShownEntryIsScanned) {
    UpdateRig rig;
    rig.AddEmptyPort("COM2");
    rig.AddDevice("COM10");
    rig.CreateController();
    ListedPorts ports({"COM2", "COM10"});
    const TStartupOutcome out =
        Startup(rig, ports, [](const TOpenPortDialogSetup&, TOpenPortDialogResult& r) { r.selected = -1; });
    EXPECT_TRUE(out.found);
    EXPECT_EQ(rig.backend->opens.front(), "COM10");
}

// COM300 cut to a byte is COM44: with a reader/writer on COM44 the old tool
// found it there and reported it as the chosen port.
TEST(PortChoice, APortBeyondOneByteIsRefusedNeverScannedAsAnother) {
    UpdateRig rig;
    rig.AddDevice("COM44");
    rig.AddEmptyPort("COM300");
    rig.CreateController();
    ListedPorts ports({"COM44", "COM300"});
    const std::string refused = "COM300がオープン出来ません!!";

    const struct {
        const char* how;
        std::function<void(const TOpenPortDialogSetup&, TOpenPortDialogResult&)> choose;
        size_t messages; // once per press of Open
    } rows[] = {
        {"chosen", [](const TOpenPortDialogSetup& s, TOpenPortDialogResult& r) { Choose("COM300", s, r); }, 1},
        {"re-write mode",
         [](const TOpenPortDialogSetup& s, TOpenPortDialogResult& r) {
             Choose("COM300", s, r);
             r.rewriteMode = true;
         },
         1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        rig.boxes.shown.clear();
        rig.backend->opens.clear();
        const TStartupOutcome out = Startup(rig, ports, r.choose);
        EXPECT_FALSE(out.found);
        EXPECT_EQ(rig.state.IfbFound, 0);
        EXPECT_TRUE(rig.backend->opens.empty()) << "COM44 is never opened in the place of COM300";
        ASSERT_EQ(rig.boxes.shown.size(), r.messages);
        for (const auto& m : rig.boxes.shown) EXPECT_EQ(m.rfind(refused, 0), 0u) << m;
        EXPECT_NE(rig.boxes.shown.front().find("COM1～COM255"), std::string::npos);
    }

    // Auto Check tries every entry: COM44 is found as itself, after COM300 was refused.
    rig.boxes.shown.clear();
    rig.backend->opens.clear();
    const TStartupOutcome all = Startup(rig, ports, [](const TOpenPortDialogSetup& s, TOpenPortDialogResult& r) {
        r.autoCheck = true;
        std::sort(r.entries.begin(), r.entries.end()); // COM300 first
        EXPECT_EQ(r.entries.size(), s.entries.size());
    });
    EXPECT_TRUE(all.found);
    EXPECT_EQ(rig.state.Settings.Port, 44);
    EXPECT_EQ(rig.boxes.shown.size(), 1u) << "told once, its other rates not tried";
}

TEST(PortChoice, TheSettingsMenuRefusesAPortBeyondOneByte) {
    UpdateRig rig;
    rig.AddDevice("COM44");
    rig.CreateController([](TMainState& s) { s.Loose.fDispDebugInfo = 1; });
    rig.pane.lines.clear();
    EXPECT_FALSE(ComPortChosen(*rig.win, "COM300"));
    EXPECT_EQ(rig.pane.lines, Lines{"Open COM300 : NG"});
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.state.Settings.Port, 1);

    rig.state.Settings.Port = 300;
    Open1Click(*rig.win);
    EXPECT_EQ(rig.pane.lines.back(), "Open COM300 : NG");
    EXPECT_TRUE(rig.backend->opens.empty());
}
