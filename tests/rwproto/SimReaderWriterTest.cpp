// The simulated reader/writer on its own: how it hears frames, the shape of
// its replies, its bit rate, and the hand-over to the boot program.
#include "RwCommands.h"
#include "RwFixture.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace {
using Bytes = std::vector<uint8_t>;
const Bytes RomQuery{0x02, 0x00, 0x4F, 0x02, 0x90, 0x00, 0x03, 0xE6, 0x0D};
const Bytes IfRomQuery{0x02, 0x00, 0x45, 0x02, 0x90, 0x00, 0x03, 0xDC, 0x0D};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A reply is STX, address 0, status, length, payload, ETX, sum of STX..ETX, CR.
void ExpectWellFormed(const Bytes& r) {
    ASSERT_GE(r.size(), 7u);
    EXPECT_EQ(r[0], 0x02);
    EXPECT_EQ(r[1], 0x00);
    EXPECT_EQ(r[3], r.size() - 7);
    EXPECT_EQ(r[r.size() - 3], 0x03);
    EXPECT_EQ(r[r.size() - 2], uint8_t(std::accumulate(r.begin(), r.end() - 2, 0u)));
    EXPECT_EQ(r.back(), 0x0D);
}
} // namespace

TEST_F(RwFixture, ReplyShapes) {
    SimReaderWriterConfig cfg;
    cfg.ifBoardPresent = true;
    cfg.opMode = {0x01, 0x02, 0x0A, 0x0304};
    Start(cfg);
    const Bytes rom = Exchange(RomQuery);
    ExpectWellFormed(rom);
    EXPECT_EQ(rom, (Bytes{0x02, 0x00, 0x30, 0x0A, 0x90, 'Z', 'K', '4', 'V', '1', '.', '0', '0', 'A', 0x03,
                          rom[15], 0x0D}));
    const Bytes mode = Exchange({0x02, 0x00, 0x4F, 0x01, 0x00, 0x03, 0x55, 0x0D});
    ExpectWellFormed(mode);
    ASSERT_EQ(mode.size(), 16u);
    EXPECT_EQ(Bytes(mode.begin() + 2, mode.begin() + 8), (Bytes{0x30, 0x09, 0x00, 0x01, 0x02, 0x0A}));
    struct Row {
        Bytes frame;
        size_t length;
    };
    const Row rows[] = {
        {{0x02, 0x00, 0x45, 0x01, 0x0A, 0x03, 0x55, 0x0D}, 8},
        {IfRomQuery, 17},
        {{0x02, 0x00, 0x4F, 0x01, 0x93, 0x03, 0xE8, 0x0D}, 17},
        {{0x02, 0x00, 0x45, 0x03, 0x04, 0x08, 0x01, 0x03, 0x5A, 0x0D}, 9},
        {{0x02, 0x00, 0x45, 0x04, 0x04, 0x01, 0x00, 0x02, 0x03, 0x55, 0x0D}, 9},
        {{0x02, 0x00, 0x4E, 0x07, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x03, 0x63, 0x0D}, 7},
        {{0x02, 0x00, 0x4E, 0x02, 0x9E, 0x01, 0x03, 0xF4, 0x0D}, 9},
        {{0x02, 0x00, 0x4F, 0x02, 0x84, 0x00, 0x03, 0xDA, 0x0D}, 15},
        {{0x02, 0x00, 0x4E, 0x01, 0x71, 0x03, 0xC5, 0x0D}, 8},
        {{0x02, 0x00, 0x4F, 0x04, 0x83, 0xFE, 0x01, 0x3E, 0x03, 0x18, 0x0D}, 134},
        {{0x02, 0x00, 0x4E, 0x06, 0x83, 0xFF, 0x29, 0x01, 0xFA, 0x00, 0x03, 0xFF, 0x0D}, 8},
    };
    for (const Row& r : rows) {
        clock.Sleep(300); // the interface board takes a while after its restart
        const Bytes reply = Exchange(r.frame);
        EXPECT_EQ(reply.size(), r.length) << int(r.frame[4]);
        ExpectWellFormed(reply);
        EXPECT_EQ(reply[2], 0x30) << int(r.frame[4]);
    }
    // Program mode answers without a length byte.
    EXPECT_EQ(Exchange({0x02, 0x00, 0x4E, 0x0A, 0x9B, '1', '2', '3', '4', '5', '6', '7', '8', '9', 0x03, 0xD5,
                        0x0D}),
              (Bytes{0x02, 0x00, 0x30, 0x03, 0x35, 0x0D}));
}

TEST_F(RwFixture, ParserFindsFramesAmongGarbage) {
    Start();
    // Garbage, a frame with a wrong sum, then a good frame, all in one write.
    Bytes bad = RomQuery;
    bad[7] ^= 0x01;
    const Bytes reply = Exchange(Cat(Cat({0xFF, 0x02, 0x13, 0x37, 0x0D}, bad), RomQuery));
    EXPECT_EQ(reply.size(), 17u);
    EXPECT_EQ(Count(SimRwCommand::RomVersion), 1);
    EXPECT_GT(rw->DroppedBytes(), 0u);

    // A frame cut short is given up, and the next frame is heard.
    EXPECT_TRUE(Exchange(Bytes(RomQuery.begin(), RomQuery.begin() + 5)).empty());
    EXPECT_EQ(Exchange(RomQuery).size(), 17u);

    // The same frame split over two writes still counts.
    c->SendBytes(Bytes(RomQuery.begin(), RomQuery.begin() + 3), true);
    c->SendBytes(Bytes(RomQuery.begin() + 3, RomQuery.end()), false);
    EXPECT_TRUE(c->WaitForBytes(17, 200));
}

TEST_F(RwFixture, HostAtAnotherRateIsNotUnderstood) {
    Start({}, 38400);
    EXPECT_TRUE(Exchange(RomQuery).empty());
    EXPECT_TRUE(rw->seen.empty());
    EXPECT_GT(rw->DroppedBytes(), 0u);
}

TEST_F(RwFixture, OnlyAStoredOperationModeChangesTheRateAtRestart) {
    Start();
    uint8_t m1 = 0, m2 = 0, fl = 0;
    // Without the store option the mode holds until the next restart.
    EXPECT_EQ(SetOperationMode(*c, 0x03, 0x00, false, 0, 0xC8), 1);
    EXPECT_EQ(ReadOperationMode(*c, m1, m2, fl), 1);
    EXPECT_EQ(fl, 0xC8);
    RestartReaderWriter(*c);
    EXPECT_EQ(rw->Baud(), 19200u);
    EXPECT_EQ(rw->OpMode().flags, 0x08);

    EXPECT_EQ(SetOperationMode(*c, 0x03, 0x00, true, 0, 0xC8), 1);
    EXPECT_EQ(rw->Baud(), 19200u) << "the rate changes only at the restart";
    RestartReaderWriter(*c);
    EXPECT_EQ(rw->Baud(), 115200u);
    EXPECT_EQ(wire.DeviceBaud(), 115200u);
}

TEST_F(RwFixture, ReaderWriterThatIgnoresTheRateChange) {
    Start();
    rw->ignoreBitRateChange = true;
    TOpModes modes;
    EXPECT_EQ(ChangeReaderWriterBitRate(*c, modes, 9600), 1); // accepted...
    EXPECT_EQ(rw->Baud(), 19200u);                            // ...but still at the old rate
    EXPECT_EQ(CheckModel(*c, false), 1);
}

TEST_F(RwFixture, RestartMakesTheReaderWriterDeafForAWhile) {
    Start();
    c->SendBytes({0x02, 0x00, 0x4E, 0x01, 0x9D, 0x03, 0xF1, 0x0D}, true);
    clock.Sleep(50);
    EXPECT_EQ(ReadRomVersion(*c, false), 0);
    EXPECT_TRUE(rw->seen.back().ignored);
    clock.Sleep(200);
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
}

TEST_F(RwFixture, ProgramModeHandsTheLineToTheBootProgram) {
    Start();
    EXPECT_EQ(EnterProgramMode(*c), 1);
    EXPECT_TRUE(c->ReplyReceived);
    clock.Sleep(10);
    EXPECT_TRUE(rw->InBootProgram());
    EXPECT_EQ(boot.entered, 1);
    EXPECT_EQ(ReadRomVersion(*c, false), 0) << "the firmware no longer answers";
    EXPECT_EQ(boot.heard, RomQuery);

    // The new firmware's version comes from the flash after the reset.
    const char* v = "ZK4V2.00B";
    std::copy(v, v + 9, flash.bytes.begin() + (SimRomVersionAddress - SimUserAreaBase));
    boot.onReset();
    EXPECT_FALSE(rw->InBootProgram());
    clock.Sleep(300);
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
    EXPECT_EQ(c->RomVersion, "ZK4V2.00B");
}

// A microcontroller without a program stays in its boot program: after the
// reset that ends a write, the flash's version text decides.
TEST_F(RwFixture, AResetRunsTheFirmwareOnlyWhenTheFlashHoldsOne) {
    Start();
    const size_t versionAt = SimRomVersionAddress - SimUserAreaBase;
    const size_t top16k = SimUserAreaSize - 0x4000;
    struct Row {
        const char* flash;
        std::function<void(SimFlash&)> make;
        bool firmware;
    } rows[] = {
        {"erased", [](SimFlash& f) { std::fill(f.bytes.begin(), f.bytes.end(), uint8_t(0xFF)); }, false},
        {"erased below the top 16 KB",
         [&](SimFlash& f) {
             std::fill(f.bytes.begin(), f.bytes.end(), uint8_t(0x5A));
             std::fill(f.bytes.begin(), f.bytes.begin() + long(top16k), uint8_t(0xFF));
         },
         false},
        {"written but for the version text",
         [&](SimFlash& f) {
             f.FillOldFirmware("ZK4V2.00B");
             std::fill_n(f.bytes.begin() + long(versionAt), SimRomVersionLength, uint8_t(0xFF));
         },
         false},
        {"written", [](SimFlash& f) { f.FillOldFirmware("ZK4V2.00B"); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flash);
        EXPECT_EQ(EnterProgramMode(*c), 1);
        clock.Sleep(10);
        ASSERT_TRUE(rw->InBootProgram());
        const int entered = boot.entered;
        r.make(flash);
        boot.onReset();
        EXPECT_EQ(rw->InBootProgram(), !r.firmware);
        EXPECT_EQ(boot.entered, r.firmware ? entered : entered + 1) << "the boot program starts again";
        clock.Sleep(300);
        EXPECT_EQ(ReadRomVersion(*c, false), r.firmware ? 1 : 0);
        if (r.firmware) {
            EXPECT_EQ(c->RomVersion, "ZK4V2.00B");
        }
        // Back to a running firmware for the next row.
        flash.FillOldFirmware("ZK4V1.00A");
        rw->PowerCycle();
        clock.Sleep(300);
    }
}

TEST_F(RwFixture, WithoutABootProgramTheDeviceFallsSilent) {
    Start({}, 19200, false);
    EXPECT_EQ(EnterProgramMode(*c), 1);
    clock.Sleep(10);
    EXPECT_EQ(ReadRomVersion(*c, false), 0);
    rw->PowerCycle();
    clock.Sleep(300);
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
}

TEST_F(RwFixture, InterfaceBoardStillAnswersDuringTheBootProgram) {
    SimReaderWriterConfig cfg;
    cfg.ifBoardPresent = true;
    Start(cfg);
    EXPECT_EQ(EnterProgramMode(*c), 1);
    clock.Sleep(10);
    // Image data that happens to hold a whole board frame is the boot program's.
    const Bytes bootBytes = Cat(Cat({0x50, 0xFF, 0xFC}, IfRomQuery), {0x02, 0x00, 0x45});
    c->SendBytes(bootBytes, true);
    clock.Sleep(10);
    EXPECT_EQ(boot.heard, bootBytes);
    EXPECT_EQ(c->RxAvailable(), 0);

    EXPECT_EQ(ReadIfRomVersion(*c, false), 1);
    EXPECT_EQ(c->RomVersion, "IFB V1.02");
    clock.Sleep(10);
    EXPECT_EQ(boot.heard, bootBytes) << "the board's own frame does not reach the boot program";
}

TEST_F(RwFixture, BrokenFirmwareStartsInTheBootProgramUntilWritten) {
    SimReaderWriterConfig cfg;
    cfg.bootAtPowerOn = true;
    Start(cfg);
    EXPECT_TRUE(rw->InBootProgram());
    EXPECT_EQ(boot.entered, 1);
    rw->PowerCycle();
    EXPECT_TRUE(rw->InBootProgram());
    const char* v = "ZK4V2.00B";
    std::copy(v, v + 9, flash.bytes.begin() + (SimRomVersionAddress - SimUserAreaBase));
    rw->PowerCycle();
    EXPECT_FALSE(rw->InBootProgram());
    clock.Sleep(300);
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
    EXPECT_EQ(c->RomVersion, "ZK4V2.00B");
}

TEST_F(RwFixture, EepromReadsOutsideAnImageAreRefused) {
    Start();
    // Factory image from word 2: one word too many (sum 0x18 + 1).
    const Bytes past = Exchange({0x02, 0x00, 0x4F, 0x04, 0x83, 0xFE, 0x02, 0x3E, 0x03, 0x19, 0x0D});
    ASSERT_GE(past.size(), 3u);
    EXPECT_EQ(past[2], 0x31);
    // The other chip's EEPROM (sub-command 0x7C) is not there.
    const Bytes other = Exchange({0x02, 0x00, 0x4F, 0x03, 0x7C, 0x01, 0x01, 0x03, 0xD5, 0x0D});
    ASSERT_GE(other.size(), 3u);
    EXPECT_EQ(other[2], 0x31);
}
