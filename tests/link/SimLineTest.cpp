/*
 * Runs the controller against a simulated serial line on a virtual clock, so timing is exact and
 * no hardware is needed. The hub makes a wire for a port name, a device is attached to it, and the
 * controller opens the same name through a backend on that hub. Bytes sent by the controller reach
 * the device's OnReceive, whose reply travels back over the wire to be read with RxReadByte.
 * Replies take virtual time, so a test waits for bytes or runs the clock before it looks at the
 * result.
 */
#include "FlashWrRXCont.h"
#include "Recorders.h"
#include "SimLine.h"

#include <gtest/gtest.h>

namespace {
// Answers every byte it hears with that byte plus one.
class EchoPlusOne : public SimDevice {
public:
    explicit EchoPlusOne(DeviceLine& l) : line(l) {}
    void OnReceive(const uint8_t* d, size_t n, uint32_t hostBaud) override {
        std::vector<uint8_t> heard(n);
        // What the device hears depends on both rates, so the reply is built from the heard bytes,
        // not the sent ones. At equal rates 0x10 is heard as 0x10 and answered with 0x11; the cast
        // wraps 0xFF to 0x00.
        HeardAs(d, n, hostBaud, line.DeviceBaud(), heard.data());
        for (auto& b : heard) b = uint8_t(b + 1);
        heardTotal += n;
        line.Send(heard.data(), heard.size());
    }
    DeviceLine& line;
    size_t heardTotal = 0;
};
} // namespace

TEST(SimLine, RoundTripTakesTheLineTime) {
    VirtualClock clock;
    SimPortHub hub(clock);
    SimWire& wire = hub.AddPort("COM1", 19200);
    EchoPlusOne dev(wire);
    wire.AttachDevice(&dev);
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), nullptr, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1));
    c.SendBytes({0x10, 0x20, 0x30}, true);
    ASSERT_TRUE(c.WaitForBytes(3, 1000));
    EXPECT_EQ(c.RxReadByte(), 0x11);
    EXPECT_EQ(c.RxReadByte(), 0x21);
    EXPECT_EQ(c.RxReadByte(), 0x31);
    // 3 bytes each way at 19200 bit/s, 10 bits a byte.
    EXPECT_EQ(clock.NowUs(), 2 * 3 * ByteTimeUs(19200, false));
    // The log holds one entry per burst, not per byte: three bytes out and three back make two
    // entries.
    ASSERT_EQ(wire.log.size(), 2u);
    EXPECT_TRUE(wire.log[0].fromHost);
    EXPECT_FALSE(wire.log[1].fromHost);
}

TEST(SimLine, WrongRateHearsGarbage) {
    VirtualClock clock;
    SimPortHub hub(clock);
    SimWire& wire = hub.AddPort("COM1", 9600);
    EchoPlusOne dev(wire);
    wire.AttachDevice(&dev);
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), nullptr, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1)); // the host is at 19200
    c.SendBytes({0x02, 0x00, 0x06}, true);
    ASSERT_TRUE(c.WaitForBytes(3, 1000));
    // At matching rates the replies would be 0x03, 0x01 and 0x07, so values from 0xF0 up can only
    // come from the mismatch.
    for (int i = 0; i < 3; ++i) EXPECT_GE(c.RxReadByte(), 0xF0);
    c.ApplyBitRate(9600);
    c.SendBytes({0x05}, true);
    ASSERT_TRUE(c.WaitForBytes(1, 1000));
    EXPECT_EQ(c.RxReadByte(), 0x06);
}

TEST(SimLine, UnknownPortFailsToOpenAndClosedPortHearsNothing) {
    VirtualClock clock;
    SimPortHub hub(clock);
    SimWire& wire = hub.AddPort("COM1", 19200);
    EchoPlusOne dev(wire);
    wire.AttachDevice(&dev);
    RecordingMessages boxes;
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), nullptr, &boxes, TProgSettings{});
    EXPECT_FALSE(c.OpenPort(2));
    EXPECT_EQ(boxes.shown.size(), 1u);
    ASSERT_TRUE(c.OpenPort(1));
    c.SendBytes({0x01}, true);
    c.ClosePort();
    // Lets everything still under way finish while the port is closed. Without it the empty buffer
    // after reopening could just mean that the reply had not arrived yet.
    clock.RunUntilIdle();
    EXPECT_EQ(dev.heardTotal, 1u);
    ASSERT_TRUE(c.OpenPort(1));
    EXPECT_EQ(c.RxAvailable(), 0); // the reply went to a closed port
}

TEST(SimLine, VanishingDeviceClosesThePortOnce) {
    VirtualClock clock;
    SimPortHub hub(clock);
    SimWire& wire = hub.AddPort("COM1", 19200);
    RecordingLogPane pane;
    TFlashWrRXCont c(clock, std::make_unique<SimComBackend>(hub), &pane, nullptr, TProgSettings{});
    ASSERT_TRUE(c.OpenPort(1));
    wire.Vanish();
    EXPECT_FALSE(c.WaitForBytes(1, 100));
    EXPECT_FALSE(c.CommX1.Connected());
    EXPECT_EQ(pane.lines.size(), 1u);
    // After the loss a send reports 0 bytes.
    EXPECT_EQ(c.SendBytes({0x01}, true), 0);
}
