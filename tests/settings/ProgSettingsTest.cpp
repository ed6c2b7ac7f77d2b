/*
 * Checks the defaults of the settings record, the device values derived from a CPU type and a ROM
 * size, and what a controller keeps of a record it is given. The derivation is tested first as
 * plain functions, then through the controller, at creation and after ApplyDeviceSettings. Each
 * controller test builds its own clock and stub backend, so no state passes between tests.
 */
#include "FlashWrRXCont.h"
#include "ProgSettings.h"
#include "VirtualClock.h"
#include "Recorders.h"
#include "SimLineStub.h"

#include <gtest/gtest.h>

TEST(ProgSettings, FreshStartHasTheDefaults) {
    TMainState m;
    EXPECT_EQ(m.Settings.Port, 1);
    EXPECT_EQ(m.Settings.BaudRate, 19200);
    EXPECT_EQ(m.Settings.ParityBits, 0);
    EXPECT_EQ(m.Settings.FlowCont, 0);
    EXPECT_EQ(m.Settings.BpsMode, 1);
    EXPECT_EQ(m.Settings.teibai1, 4);
    EXPECT_EQ(m.Settings.teibai2, 2);
    // Computed in float because the comparison is exact: no float equals the double 13.56.
    EXPECT_EQ(m.Settings.freq, 1356.0f / 100.0f);
    EXPECT_EQ(m.Settings.BPSspeed, 19200);
    EXPECT_EQ(m.Settings.fCPUType, 5);
    EXPECT_EQ(m.Settings.fROMSize, 11);
    EXPECT_EQ(m.Loose.ResWaitTime, 1000);
    EXPECT_EQ(m.Loose.fCpuProg, 1);
    // The OR is 0 only if every flag is 0.
    EXPECT_EQ(m.Loose.fInit | m.Loose.fInitScanMode | m.Loose.fDispDebugInfo | m.Loose.fDispTxInfo |
                  m.Loose.fDispRecInfo,
              0);
    EXPECT_EQ(m.OpModes.OpModeFlags, 8);
    EXPECT_EQ(m.OpModes.OpMode1 | m.OpModes.OpMode2 | m.OpModes.OpModeWord, 0);
    EXPECT_EQ(m.IfbFound, 0);
}

TEST(ProgSettings, RomSizeTableGivesImageStart) {
    // Index 11 starts 0x40000 (262144) bytes below the top of the 32-bit address space. The
    // indexes -1 and 19, outside the table, fall back to 0xFFFF0000.
    const struct {
        int index;
        uint32_t start;
    } rows[] = {{0, 0xFFFF0000}, {4, 0xFFFF0000}, {5, 0xFFFF8000},  {6, 0xFFFF4000},  {7, 0xFFFF0000},
                {8, 0xFFFE8000}, {9, 0xFFFE0000}, {10, 0xFFFF0000}, {11, 0xFFFC0000}, {12, 0xFFFF0000},
                {13, 0xFFFA0000}, {14, 0xFFF80000}, {15, 0xFFF40000}, {16, 0xFFF00000}, {17, 0xFFE80000},
                {18, 0xFFE00000}, {-1, 0xFFFF0000}, {19, 0xFFFF0000}};
    for (const auto& r : rows) EXPECT_EQ(ImageStartForRomSize(r.index), r.start) << "index " << r.index;
}

TEST(ProgSettings, DeriveKeepsPreviousValuesForUnknownCpu) {
    TDeviceValues prev{"7505", 0xFFFE0000, 0xFFFFFFFF, 0x12345678};
    // Type 9 keeps the previous start, although ROM size 11 alone would give 0xFFFC0000.
    TDeviceValues v = DeriveDeviceValues(9, 11, prev);
    EXPECT_EQ(v.DeviceCode, "7505");
    EXPECT_EQ(v.ImageStart, 0xFFFE0000u);
    // Not kept: neither number in prev is 0xFFFFBFFF, so the end is set even for an unknown type.
    EXPECT_EQ(v.CrcEnd, 0xFFFFBFFFu);
    v = DeriveDeviceValues(2, 11, prev); // a type without a code still takes the range
    EXPECT_EQ(v.DeviceCode, "7505");
    EXPECT_EQ(v.ImageStart, 0xFFFC0000u);
    EXPECT_EQ(DeriveDeviceValues(5, 11, prev).DeviceCode, "8a02");
    EXPECT_EQ(DeriveDeviceValues(6, 11, prev).DeviceCode, "7505");
    EXPECT_EQ(DeriveDeviceValues(7, 11, prev).DeviceCode, "7n05");
}

TEST(ProgSettings, ControllerTakesTheRecordAtCreation) {
    VirtualClock clock;
    TProgSettings s;
    // Port 0 becomes 1 in the controller's settings, and flow control 3 ends as none.
    s.Port = 0;
    s.BaudRate = 56700;
    s.FlowCont = 3;
    TFlashWrRXCont c(clock, std::make_unique<StubBackend>(), nullptr, nullptr, s);
    EXPECT_EQ(c.CommX1.Port, "COM1");
    EXPECT_EQ(c.Settings.Port, 1);
    EXPECT_EQ(c.CommX1.BaudRate(), TBaudRate::br9600); // not a rate of the component
    EXPECT_EQ(c.CommX1.FlowControl(), TFlowControl::fcNone);
    EXPECT_EQ(c.DeviceCode, "8a02");
    EXPECT_EQ(c.ImageStart, 0xFFFC0000u);
    EXPECT_EQ(c.ImageBuffer.size(), 262144u);
    EXPECT_FALSE(c.ImageLoaded);
    EXPECT_TRUE(c.fDispTxInfo);
    EXPECT_TRUE(c.fDispRecInfo);
    EXPECT_FALSE(c.fDispDebugInfo);

    // Below the range gives none too, as 3 did above it.
    s.FlowCont = -1;
    s.ParityBits = 2;
    TFlashWrRXCont d(clock, std::make_unique<StubBackend>(), nullptr, nullptr, s);
    EXPECT_EQ(d.CommX1.FlowControl(), TFlowControl::fcNone);
    EXPECT_EQ(d.CommX1.Parity(), TParityBits::prEven);
    s.FlowCont = 1;
    TFlashWrRXCont e(clock, std::make_unique<StubBackend>(), nullptr, nullptr, s);
    EXPECT_EQ(e.CommX1.FlowControl(), TFlowControl::fcHardware);
}

TEST(ProgSettings, RomSizeChangeMovesStartButKeepsBuffer) {
    VirtualClock clock;
    TFlashWrRXCont c(clock, std::make_unique<StubBackend>(), nullptr, nullptr, TProgSettings{});
    // Only 0x8000 bytes lie above this start, yet the buffer keeps its 262144.
    c.ApplyDeviceSettings(5, 5);
    EXPECT_EQ(c.ImageStart, 0xFFFF8000u);
    EXPECT_EQ(c.ImageBuffer.size(), 262144u);
    c.ApplyDeviceSettings(6, 16);
    EXPECT_EQ(c.ImageStart, 0xFFF00000u);
    // Type 5 gives "8a02", so this code comes from type 6 and is not a kept one.
    EXPECT_EQ(c.DeviceCode, "7505");
    EXPECT_EQ(c.Settings.fCPUType, 6);
    EXPECT_EQ(c.Settings.fROMSize, 16);
}
