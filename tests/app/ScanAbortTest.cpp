// Closing the desktop window during a discovery scan: the scan's progress
// window asks the scan to stop, and it stops before its next attempt instead
// of trying every bit rate (and every port) first.
#include "Scan.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

// A progress window whose program is closing after `attempts` attempts.
class ClosingScan : public RecordingScan, public IScanAbort {
  public:
    size_t closeAfter = 0;
    bool ScanAbortRequested() const override { return attempts.size() >= closeAfter; }
};

struct ScanAbort : ::testing::Test {
    ScanAbort() {
        rig.AddEmptyPort("COM1");
        rig.AddEmptyPort("COM2");
        rig.CreateController();
    }
    UpdateRig rig;
    ClosingScan scan;
};
} // namespace

TEST_F(ScanAbort, AOnePortScanStopsBeforeItsNextAttempt) {
    scan.closeAfter = 1;
    const uint32_t start = rig.clock.GetTickCount();
    EXPECT_FALSE(ScanReaderWriter(*rig.win, &scan, "COM1(USB Serial Port (COM1))", true, true));
    EXPECT_EQ(scan.attempts, Lines{"Check PORT:1 19.2kbps"});
    EXPECT_LT(rig.clock.GetTickCount() - start, 10000u) << "one attempt (settle and probe), not four";
    EXPECT_EQ(scan.events.back(), "close") << "the progress window still goes";
    EXPECT_EQ(scan.status.back(), "");

    // The interface-board scan of re-write mode stops the same way.
    ClosingScan board;
    board.closeAfter = 2;
    EXPECT_FALSE(ScanIfBoard(*rig.win, &board, "COM1(x)", true, true));
    EXPECT_EQ(board.attempts.size(), 2u);
}

TEST_F(ScanAbort, AnAutoCheckScanStopsWithoutTryingTheRemainingPorts) {
    scan.closeAfter = 2;
    EXPECT_FALSE(ScanPortList(*rig.win, &scan, {"COM1(a)", "COM2(b)"}));
    EXPECT_EQ(scan.attempts, (Lines{"Check PORT:1 9600bps", "Check PORT:1 19.2kbps"}));

    // A closing asked for before the scan starts leaves the port untried.
    ClosingScan early;
    EXPECT_FALSE(ScanPortList(*rig.win, &early, {"COM1(a)", "COM2(b)"}));
    EXPECT_TRUE(early.attempts.empty());
}

TEST_F(ScanAbort, AProgressWindowThatCannotAskIsScannedToTheEnd) {
    RecordingScan plain;
    EXPECT_FALSE(ScanReaderWriter(*rig.win, &plain, "COM1(x)", true, true));
    EXPECT_EQ(plain.attempts.size(), 4u);
}
