// Reading the user area out through the boot program's memory read: against
// the simulated boot program (the read sizes on the line, failures part way)
// and against scripted replies (a boot program that takes only 256 bytes, a
// reply of the wrong length).
#include "BootBench.h"
#include "BootConnect.h"
#include "BootProgramming.h"
#include "BootReadArea.h"

#include <gtest/gtest.h>

namespace {
constexpr uint32_t Base = 0xFFFC0000u;
constexpr size_t Area = 0x3C000; // up to 0xFFFFBFFF

// 52 09 01 A(4) S(4) SUM, the SUM written out by hand for the first frame and
// computed here (two's complement of the byte sum) for the others.
Bytes ReadFrame(uint32_t address, uint32_t size) {
    Bytes f = {0x52, 0x09, 0x01};
    for (uint32_t v : {address, size})
        for (int k = 3; k >= 0; --k) f.push_back(uint8_t(v >> (8 * k)));
    uint8_t sum = 0;
    for (uint8_t b : f) sum = uint8_t(sum + b);
    f.push_back(uint8_t(0x100 - sum));
    return f;
}

// The boot program's long reply: 52, size (4 bytes), data, SUM.
Bytes LongReply(const Bytes& data) {
    Bytes r = {0x52};
    for (int k = 3; k >= 0; --k) r.push_back(uint8_t(data.size() >> (8 * k)));
    r.insert(r.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : r) sum = uint8_t(sum + b);
    r.push_back(uint8_t(0x100 - sum));
    return r;
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 29 + seed + (i >> 8));
    return v;
}

// The simulated boot program in its programming/erasure state, with a known flash.
struct ReadBench : BootBench {
    void Start(SimBootConfig cfg = {}) {
        const Bytes content = Pattern(flash.bytes.size(), 3);
        std::copy(content.begin(), content.end(), flash.bytes.begin());
        StartBoot(cfg, CpuRX231);
        ASSERT_EQ(BootConnect(*c), 1);
        ASSERT_EQ(BootEnterProgramState(*c, 1), 1);
    }
    std::vector<Bytes> ReadFramesSince(size_t mark) const {
        std::vector<Bytes> out;
        for (const auto& f : SentSince(mark))
            if (!f.empty() && f[0] == 0x52) out.push_back(f);
        return out;
    }
};
} // namespace

TEST(BootReadArea, TheDefaultAreaComesOutIn1024ByteReads) {
    ReadBench b;
    b.Start();
    const size_t mark = b.Mark();
    TBootAreaReader reader(*b.c);
    Bytes out(Area);
    uint32_t failedAt = 0;
    ASSERT_TRUE(reader.Read(Base, out.data(), out.size(), failedAt));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), b.flash.bytes.begin()));

    const auto frames = b.ReadFramesSince(mark);
    ASSERT_EQ(frames.size(), Area / 1024);
    EXPECT_EQ(frames.front(), (Bytes{0x52, 0x09, 0x01, 0xFF, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0xA5}));
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], ReadFrame(Base + uint32_t(i) * 1024, 1024)) << i;
    EXPECT_EQ(reader.ReadSize(), 1024u);
}

TEST(BootReadArea, AFailedReadEndsTheReadAtItsAddress) {
    struct Case {
        const char* what;
        std::function<void(SimBootConfig&)> fault;
        uint32_t failedAt;
        size_t frames; // read frames sent in all
    };
    const Case cases[] = {
        {"refused part way", [](SimBootConfig& f) { f.refuseReadAddress = 0xFFFDE123u; }, 0xFFFDE000u, 121},
        // The first read is tried once more at 256 bytes before it counts as failed.
        {"refused from the start", [](SimBootConfig& f) { f.refuseReadAddress = Base; }, Base, 2},
        {"never answered", [](SimBootConfig& f) { f.silentCommand = 0x52; }, Base, 2},
        {"reply garbled",
         [](SimBootConfig& f) {
             f.garble = SimBootConfig::Garble{0x52, 9};
         },
         Base, 2},
    };
    for (const auto& k : cases) {
        ReadBench b;
        SimBootConfig cfg;
        k.fault(cfg);
        b.Start(cfg);
        const size_t mark = b.Mark();
        TBootAreaReader reader(*b.c);
        Bytes out(Area);
        uint32_t failedAt = 0;
        EXPECT_FALSE(reader.Read(Base, out.data(), out.size(), failedAt)) << k.what;
        EXPECT_EQ(failedAt, k.failedAt) << k.what;
        EXPECT_EQ(b.ReadFramesSince(mark).size(), k.frames) << k.what;
    }
}

TEST(BootReadArea, ABootProgramThatReadsOnly256BytesIsReadIn256ByteReads) {
    ReadBench b;
    const Bytes data = Pattern(768, 9);
    b.StartScript(CpuRX231, {Bytes{0xD2, 0x2B}, LongReply(Bytes(data.begin(), data.begin() + 256)),
                             LongReply(Bytes(data.begin() + 256, data.begin() + 512)),
                             LongReply(Bytes(data.begin() + 512, data.end()))});
    TBootAreaReader reader(*b.c);
    Bytes out(768);
    uint32_t failedAt = 0;
    ASSERT_TRUE(reader.Read(Base, out.data(), out.size(), failedAt));
    EXPECT_EQ(out, data);
    EXPECT_EQ(b.Sent(), (std::vector<Bytes>{ReadFrame(Base, 768), ReadFrame(Base, 256), ReadFrame(Base + 256, 256),
                                            ReadFrame(Base + 512, 256)}));
    EXPECT_EQ(reader.ReadSize(), 256u);
}

TEST(BootReadArea, AReplyOfAnotherLengthIsNoRead) {
    // Right code and SUM, but 255 bytes for the 256 asked for.
    ReadBench b;
    b.StartScript(CpuRX231, {LongReply(Pattern(255, 1))});
    Bytes out(256, 0x00);
    EXPECT_EQ(BootReadUserBytes(*b.c, Base, out.data(), 256), 0);
    EXPECT_EQ(out, Bytes(256, 0x00)) << "nothing is taken from a wrong reply";
    EXPECT_EQ(BootReadUserBytes(*b.c, Base, out.data(), 1275), 0) << "a reply beyond the reply buffer is not asked for";
    EXPECT_EQ(b.Sent().size(), 1u);
}
