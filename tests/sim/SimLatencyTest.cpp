// The latency timer of the USB adapter in front of the tool's port: how it
// groups and holds what the device sends, what a host sees of it on the
// simulated line in virtual time, and a whole update behind an adapter that
// holds every reply 16 ms.
#include "ImageCrc.h"
#include "SimLatencyTimer.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Count(size_t n, uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

// Answers every write with a reply of `replyBytes` bytes after 300 us.
class Replier : public SimDevice {
  public:
    Replier(DeviceLine& l, size_t replyBytes) : line(l), reply(Count(replyBytes, 1)) {}
    void OnReceive(const uint8_t*, size_t, uint32_t) override {
        line.After(300, [this] { line.Send(reply.data(), reply.size()); });
    }
    DeviceLine& line;
    Bytes reply;
};

// A host port at 19200 bit/s behind an adapter with this latency, and a
// device that answers every question with `replyBytes` bytes.
struct AdapterLine {
    AdapterLine(uint64_t latencyUs, size_t replyBytes) : dev(wire, replyBytes) {
        wire.SetAdapterLatencyUs(latencyUs);
        wire.AttachDevice(&dev);
        line.baud = 19200;
        std::string error;
        EXPECT_TRUE(host.Open("COM1", line, error)) << error;
    }
    void Ask() {
        const uint8_t question = 0x4F;
        host.Write(&question, 1);
    }

    VirtualClock clock;
    SimPortHub hub{clock};
    SimWire& wire = hub.AddPort("COM1", 19200);
    Replier dev;
    SimComBackend host{hub};
    TLineSettings line;
};

// When each byte of one reply reaches the host.
std::vector<uint64_t> ReplyArrivals(uint64_t latencyUs, size_t replyBytes) {
    AdapterLine l(latencyUs, replyBytes);
    std::vector<uint64_t> arrivals;
    Bytes got;
    l.host.rxChar = [&](int) {
        uint8_t buf[256];
        const int n = l.host.Read(buf, int(sizeof buf));
        got.insert(got.end(), buf, buf + n);
        arrivals.insert(arrivals.end(), size_t(n), l.clock.NowUs());
    };
    l.Ask();
    l.clock.RunUntilIdle();
    EXPECT_EQ(got, l.dev.reply) << "every byte, once, in order";
    return arrivals;
}
} // namespace

TEST(SimLatency, TheTimerHoldsBytesUntilItRunsOutOrAPacketIsFull) {
    constexpr uint64_t L = 16'000;
    struct Arrival {
        uint64_t firstUs, byteUs;
        size_t count;
    };
    struct Case {
        const char* what;
        uint64_t latencyUs;
        std::vector<Arrival> arrivals;
        std::vector<std::pair<uint64_t, size_t>> packets; // when each leaves, how many bytes
        std::optional<uint64_t> heldUntil;
    };
    const Case cases[] = {
        {"no latency: bytes pass as the last of them arrives", 0, {{1000, 500, 3}}, {{2000, 3}}, std::nullopt},
        {"a lone reply waits the whole latency", L, {{1000, 0, 3}}, {}, 1000 + L},
        {"bytes within the window travel with the first", L, {{1000, 0, 3}, {1000 + L - 1, 0, 2}}, {}, 1000 + L},
        {"a byte after the window closes the held packet and starts its own",
         L,
         {{1000, 0, 3}, {1000 + L, 0, 1}},
         {{1000 + L, 3}},
         1000 + 2 * L},
        {"a full packet goes at once", L, {{1000, 0, 62}}, {{1000, 62}}, std::nullopt},
        {"a full packet goes, the rest waits", L, {{1000, 0, 70}}, {{1000, 62}}, 1000 + L},
        // 521 us a byte at 19200 bit/s: the timer runs out after 31 bytes.
        {"a long reply leaves a window at a time",
         L,
         {{1000, 521, 70}},
         {{1000 + L, 31}, {1000 + 2 * L + 151, 31}},
         1000 + 3 * L + 302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimLatencyTimer timer;
        timer.latencyUs = c.latencyUs;
        std::vector<std::pair<uint64_t, size_t>> packets;
        size_t total = 0;
        for (const Arrival& a : c.arrivals) {
            const Bytes bytes = Count(a.count, uint8_t(total));
            total += a.count;
            for (const auto& p : timer.Receive(a.firstUs, a.byteUs, bytes.data(), bytes.size()))
                packets.emplace_back(p.atUs, p.bytes.size());
        }
        EXPECT_EQ(packets, c.packets);
        EXPECT_EQ(timer.DueUs(), c.heldUntil);
        if (!c.heldUntil) continue;
        EXPECT_TRUE(timer.TakeDue(*c.heldUntil - 1).empty()) << "nothing before the timer runs out";
        size_t held = total;
        for (const auto& p : c.packets) held -= p.second;
        EXPECT_EQ(timer.TakeDue(*c.heldUntil).size(), held);
        EXPECT_FALSE(timer.DueUs());
    }
}

TEST(SimLatency, AShortReplyReachesTheHostLaterByTheLatency) {
    const std::vector<uint64_t> at0 = ReplyArrivals(0, 1);
    ASSERT_EQ(at0.size(), 1u);
    for (uint64_t ms : {1, 4, 16}) {
        SCOPED_TRACE(ms);
        const std::vector<uint64_t> at = ReplyArrivals(ms * 1000, 1);
        ASSERT_EQ(at.size(), 1u);
        EXPECT_EQ(at[0] - at0[0], ms * 1000);
    }
}

TEST(SimLatency, TheEndOfALongReplyWaitsOnlyForItsOwnWindow) {
    // 150 bytes take 78 ms at 19200 bit/s. The adapter's windows run while
    // they arrive, so the last byte leaves with the window it opened or
    // joined: 16 ms after the first byte of that window (the 125th; a window
    // holds 31 bytes here), less than 16 ms after the reply's end.
    const std::vector<uint64_t> at0 = ReplyArrivals(0, 150);
    const std::vector<uint64_t> at16 = ReplyArrivals(16'000, 150);
    ASSERT_EQ(at16.size(), 150u);
    const uint64_t byteUs = ByteTimeUs(19200, false);
    EXPECT_EQ(at16.back(), at0.back() - (150 - 125) * byteUs + 16'000);
}

TEST(SimLatency, AClosedPortLosesWhatTheAdapterHeld) {
    AdapterLine l(16'000, 1);
    l.Ask();
    // The reply is in the adapter (about 1.3 ms after the question) when the port closes.
    l.clock.AdvanceUs(5'000);
    l.host.Close();
    std::string error;
    ASSERT_TRUE(l.host.Open("COM1", l.line, error));
    l.clock.RunUntilIdle();
    EXPECT_EQ(l.host.InputCount(), 0);
    l.Ask();
    l.clock.RunUntilIdle();
    EXPECT_EQ(l.host.InputCount(), 1) << "the next reply comes alone";
}

TEST(SimLatency, AWholeUpdateBehindA16MsAdapterEndsOk) {
    UpdateRig rig;
    SimReaderWriterConfig rwConfig;
    rwConfig.ifBoardPresent = true;
    RigDevice& dev = rig.AddDevice("COM1", rwConfig);
    dev.wire->SetAdapterLatencyUs(16'000);
    rig.CreateController();
    rig.Startup();
    rig.Update();
    EXPECT_EQ(rig.result.label1, "OK");
    EXPECT_EQ(dev.boot->FlashCrc(), ImageCrc(*rig.cont) & 0xFFFF);
}
