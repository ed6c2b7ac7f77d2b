// ID codes, erase, programming and the CRC check against the simulated boot program.
#include "BootBench.h"
#include "BootCommands.h"
#include "BootConnect.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "ImageCrc.h"

#include <gtest/gtest.h>

namespace {
// Start of the 256 KB user area, which ends at 0xFFFFFFFF. Offset 0 in flash.bytes and in a
// full-size image buffer stands for this address.
constexpr uint32_t Base = 0xFFFC0000u;
// 960 units of 256 bytes are 0x3C000 bytes, so the range ends just below 0xFFFFC000. The remaining
// 64 of the 1024 units are the kept part.
constexpr size_t Units = 960; // below the kept top 16 KB

// A deterministic image: some units blank, data in the kept top as well
// (which must never be sent).
void FillImage(TFlashWrRXCont& c) {
    c.ImageBuffer.assign(0x40000, 0xFF);
    for (size_t u = 0; u < 1024; ++u) {
        // Leaves single blank units as well as a run of 40, so skipping is exercised in both
        // forms.
        if (u % 5 == 2 || (u >= 300 && u < 340)) continue;
        // Because 13 is odd, i * 13 runs through all 256 byte values within a unit. A filled unit
        // therefore has exactly one 0xFF and cannot pass for blank, and the factor 7 makes
        // neighbouring units differ.
        for (size_t i = 0; i < 256; ++i)
            c.ImageBuffer[u * 256 + i] = uint8_t(u * 7 + i * 13 + 1);
    }
    c.ImageLoaded = true;
}

// Counts the units that have to be sent without using HasProgramData, so the expected number does
// not depend on the code under test. For FillImage and 960 units it is 736: 192 are blank by the
// modulo rule and 32 more by the run.
size_t NonBlankUnits(const std::vector<uint8_t>& image, size_t units) {
    size_t n = 0;
    for (size_t u = 0; u < units; ++u)
        for (size_t i = 0; i < 256; ++i)
            if (image[u * 256 + i] != 0xFF) {
                ++n;
                // Leaves just the inner loop, so a unit counts once however many data bytes it
                // has.
                break;
            }
    return n;
}

// Reads the big-endian address in bytes 1 to 4, as a program frame has it behind its command byte:
// 50 FF FC 0A 00 gives 0xFFFC0A00. An erase-by-address frame has a size byte in between, so
// callers drop its first byte beforehand.
uint32_t AddressOf(const Bytes& frame) {
    return uint32_t(frame[1]) << 24 | uint32_t(frame[2]) << 16 | uint32_t(frame[3]) << 8 | frame[4];
}

struct Programming : ::testing::Test, BootBench {
    // Brings the device to the state where it takes erase and program commands. Connecting must
    // come before entering the program state, and the log is cleared last so that tests see just
    // their own lines.
    void Ready(SimBootConfig cfg, int32_t cpuType) {
        StartBoot(cfg, cpuType);
        ASSERT_EQ(BootConnect(*c), 1);
        ASSERT_EQ(BootEnterProgramState(*c, 1), 1);
        ClearLog();
    }
    void Ready(SimBootCpu cpu) {
        SimBootConfig cfg;
        cfg.cpu = cpu;
        Ready(cfg, CpuTypeOf(cpu));
    }
    // Flash that holds an old firmware, its top 16 KB included.
    void OldFirmware() {
        // Writes into the simulated flash directly, without the boot protocol. The pattern makes
        // both an erase and an untouched top visible.
        for (size_t i = 0; i < flash.bytes.size(); ++i)
            flash.bytes[i] = uint8_t(i * 3);
    }
};
} // namespace

TEST_F(Programming, IdCodes) {
    // One row per combination of device and codes. result is the expected return value, and
    // idFrames is how many ID code frames may go out.
    struct Case {
        const char* what;
        SimBootCpu cpu;
        bool protection;
        std::string deviceCode;
        TDeploymentSettings codes;
        int result;
        int idFrames;
    };
    const TDeploymentSettings demo = DemoCodes();
    // An empty first code is skipped, so the second is the only one sent and a single frame is
    // expected.
    const TDeploymentSettings noA = {"123456789", "", "ZK4-DEMO-IDCODEB"};
    const Case cases[] = {
        {"A accepted", SimBootCpu::RX231, true, "ZK4-DEMO-IDCODEA", demo, 1, 1},
        {"A refused, B accepted", SimBootCpu::RX231, true, "ZK4-DEMO-IDCODEB", demo, 1, 2},
        {"both refused", SimBootCpu::RX231, true, "SOMETHING-ELSE!!", demo, 0, 2},
        {"RX630 A refused, B accepted", SimBootCpu::RX630, true, "ZK4-DEMO-IDCODEB", demo, 1, 2},
        {"RX630 without protection", SimBootCpu::RX630, false, "", demo, 1, 0},
        {"RX231 without protection", SimBootCpu::RX231, false, "", demo, 1, 0},
        {"A missing, B accepted", SimBootCpu::RX231, true, "ZK4-DEMO-IDCODEB", noA, 1, 1},
    };
    for (const auto& k : cases) {
        // A new bench per row, so that the device state, the log and the heard codes of one row
        // cannot leak into the next.
        BootBench b;
        SimBootConfig cfg;
        cfg.cpu = k.cpu;
        cfg.idProtection = k.protection;
        cfg.idCode = k.deviceCode;
        b.StartBoot(cfg, CpuTypeOf(k.cpu));
        b.c->Deployment = k.codes;
        ASSERT_EQ(BootConnect(*b.c), 1) << k.what;
        b.ClearLog();
        // Taken after connecting, so the traffic counted below is that of entering the program
        // state.
        const size_t mark = b.Mark();
        EXPECT_EQ(BootEnterProgramState(*b.c, 1), k.result) << k.what;
        int idFrames = 0;
        for (const auto& f : b.SentSince(mark))
            idFrames += f[0] == 0x60;
        EXPECT_EQ(idFrames, k.idFrames) << k.what;
        // The same number seen from the device's side: the codes not only left the host but were
        // received.
        EXPECT_EQ(b.boot->idCodesHeard, k.idFrames) << k.what;
        EXPECT_EQ(b.Logged("NG: ID コードチェック"), k.result == 0) << k.what;
        // 0x3F is the state waiting for programming commands. After a refusal the device stays at
        // 0x1F, still waiting for its ID code.
        EXPECT_EQ(b.boot->StatusCode(), k.result ? 0x3F : 0x1F) << k.what;
    }
}

TEST_F(Programming, BothCodesRefusedLogsTheErrorCodesThenTheFailure) {
    SimBootConfig cfg;
    cfg.idCode = "SOMETHING-ELSE!!";
    StartBoot(cfg, CpuRX231);
    ASSERT_EQ(BootConnect(*c), 1);
    ClearLog();
    EXPECT_EQ(BootEnterProgramState(*c, 1), 0);
    // One error line per refused code, then a single failure line for the whole step.
    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"エラーコード: 61", "エラーコード: 61", "NG: ID コードチェック"}));
}

TEST_F(Programming, ACodeThatIsNotSetIsNeverSentAndSaysSo) {
    StartBoot(SimBootCpu::RX231);
    // Codes are 16 characters long, so the five-character value counts as not set, just like the
    // empty one.
    c->Deployment = {"123456789", "short", ""};
    c->fDispDebugInfo = false;
    ASSERT_EQ(BootConnect(*c), 1);
    const size_t mark = Mark();
    EXPECT_EQ(BootEnterProgramState(*c, 1), 0);
    // The request to enter the program state still goes out; no 0x60 frame follows it.
    EXPECT_EQ(SentSince(mark), (std::vector<Bytes>{{0x40}}));
    ASSERT_EQ(pane.lines.size(), 2u); // one forced line per code, shown with the debug display off
    EXPECT_NE(pane.lines[0].find("IdCodeA"), std::string::npos);
    EXPECT_NE(pane.lines[1].find("IdCodeB"), std::string::npos);
    // The message names the setting but must not quote its value.
    for (const auto& l : pane.lines)
        EXPECT_EQ(l.find("short"), std::string::npos);
}

TEST_F(Programming, IdCodesNeverShowInTheTrace) {
    SimBootConfig cfg;
    // The device wants the second code, so both codes are sent and both frames pass through the
    // trace.
    cfg.idCode = "ZK4-DEMO-IDCODEB";
    StartBoot(cfg, CpuRX231);
    c->fDispTxInfo = true;
    c->fDispRecInfo = true;
    ASSERT_EQ(BootConnect(*c), 1);
    ClearLog();
    ASSERT_EQ(BootEnterProgramState(*c, 1), 1);
    // "ZK4-" in hex, and the codes' last characters with their SUMs.
    int idLines = 0;
    for (const auto& l : pane.lines) {
        EXPECT_EQ(l.find("5A 4B 34 2D"), std::string::npos) << l;
        EXPECT_EQ(l.find("ZK4"), std::string::npos) << l;
        // rfind with position 0 is a prefix test: it looks at the start of the line and nowhere
        // else.
        if (l.rfind("TX: 60 10 ", 0) == 0) {
            ++idLines;
            EXPECT_EQ(
                l, "TX: 60 10" + [] {
                    std::string s;
                    // Sixteen code bytes and the SUM. The SUM is masked too, because it is
                    // calculated from the code.
                    for (int i = 0; i < 17; ++i)
                        s += " **";
                    return s + " ";
                }());
        }
    }
    // Guards against a pass in which no ID line was traced and the checks in the loop had nothing
    // to look at.
    EXPECT_EQ(idLines, 2);
}

TEST_F(Programming, Rx231EraseByAddressFromTheTopDown) {
    Ready(SimBootCpu::RX231);
    OldFirmware();
    const std::vector<uint8_t> before = flash.bytes;
    const size_t mark = Mark();
    ASSERT_EQ(BootEraseUserArea(*c, 1), 1);
    const auto sent = SentSince(mark);
    // The blank check and the erase selection, then 0x3C000 / 0x800 = 120 erase frames, then the
    // end marker.
    ASSERT_EQ(sent.size(), 2u + 120u + 1u);
    EXPECT_EQ(sent[0], (Bytes{0x4D}));
    EXPECT_EQ(sent[1], (Bytes{0x48}));
    // The highest 2 KB below the kept top: 0xFFFFC000 - 0x800 = 0xFFFFB800. The bytes add up to
    // 0x313, so the SUM is 0xED.
    EXPECT_EQ(sent[2], (Bytes{0x59, 0x04, 0xFF, 0xFF, 0xB8, 0x00, 0xED}));
    for (size_t i = 0; i < 120; ++i) {
        ASSERT_EQ(sent[2 + i].size(), 7u);
        EXPECT_EQ(sent[2 + i][0], 0x59);
        EXPECT_EQ(sent[2 + i][1], 0x04);
        // Dropping the 0x59 puts the size byte where AddressOf expects the command, so the address
        // falls on bytes 1 to 4.
        EXPECT_EQ(AddressOf(Bytes(sent[2 + i].begin() + 1, sent[2 + i].end())), 0xFFFFB800u - 0x800u * i);
    }
    // Index 121 is the 120th erase frame, since the first is at index 2. Its address is the bottom
    // of the user area.
    EXPECT_EQ(AddressOf(Bytes(sent[121].begin() + 1, sent[121].end())), 0xFFFC0000u);
    // The end marker has the form of an erase frame, with the address 0xFFFFFFFF.
    EXPECT_EQ(sent.back(), (Bytes{0x59, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7}));
    // The boot program answers the blank check of a written area with the error 0x52.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"エラーコード: 52", "User ROM : NO BLANK", "OK: 消去"}));
    // One value before the first erase and one after each of the 120.
    ASSERT_EQ(progress.gauge.size(), 121u);
    EXPECT_EQ(progress.gauge.front(), 0);
    EXPECT_EQ(progress.gauge[60], 50); // 60 of 120
    EXPECT_EQ(progress.gauge.back(), 100);
    for (size_t a = 0; a < 0x3C000; ++a)
        ASSERT_EQ(flash.bytes[a], 0xFF) << a;
    // The top 16 KB must hold the old bytes exactly; offset 0x3C000 is address 0xFFFFC000.
    for (size_t a = 0x3C000; a < 0x40000; ++a)
        ASSERT_EQ(flash.bytes[a], before[a]) << a;
}

TEST_F(Programming, Rx630EraseByBlockNumber) {
    Ready(SimBootCpu::RX630);
    OldFirmware();
    const std::vector<uint8_t> before = flash.bytes;
    const size_t mark = Mark();
    ASSERT_EQ(BootEraseUserArea(*c, 1), 1);
    const auto sent = SentSince(mark);
    // Blocks 4 to 29 make 26 frames. Numbers count down from the top of the flash, and blocks 0 to
    // 3 are the kept 16 KB.
    ASSERT_EQ(sent.size(), 2u + 26u + 1u);
    std::vector<std::string> lines = {"エラーコード: 52", "User ROM : NO BLANK"};
    for (int b = 4; b <= 29; ++b) {
        const uint8_t block = uint8_t(b);
        // Block 4 is at index 2, behind the blank check and the selection. The SUM completes 0x58
        // + 0x01 + block to 0x100, which gives 0xA3 for block 4.
        EXPECT_EQ(sent[size_t(b - 2)], (Bytes{0x58, 0x01, block, uint8_t(0x100 - 0x59 - block)}));
        lines.push_back(std::to_string(b) + "Erase 成功");
    }
    lines.push_back("OK: 消去");
    EXPECT_EQ(sent.back(), (Bytes{0x58, 0x01, 0xFF, 0xA8}));
    EXPECT_EQ(pane.lines, lines);
    EXPECT_EQ(progress.gauge.back(), 100);
    for (size_t a = 0; a < 0x3C000; ++a)
        ASSERT_EQ(flash.bytes[a], 0xFF) << a;
    for (size_t a = 0x3C000; a < 0x40000; ++a)
        ASSERT_EQ(flash.bytes[a], before[a]) << a;
}

// A refusal ends the loop over the blocks, but the end marker must still go out before the failure
// is reported.
TEST_F(Programming, RefusedEraseStillSendsTheEndMarker) {
    struct Case {
        SimBootCpu cpu;
        std::string failLine;
        Bytes endMarker;
        size_t blockFrames;
    };
    const Case cases[] = {
        {SimBootCpu::RX630, "10Erase 失敗", {0x58, 0x01, 0xFF, 0xA8}, 7}, // blocks 4-10
        {SimBootCpu::RX231, "5Erase 失敗 : 0x00000005", {0x59, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xA7}, 6}, // 0-5
    };
    for (const auto& k : cases) {
        BootBench b;
        SimBootConfig cfg;
        cfg.cpu = k.cpu;
        cfg.refuseEraseBlock = 10;
        // Both refusals are set for either CPU; the one matching its way of erasing takes effect.
        // This address, 0xFFFF9000, is the sixth to be erased, which gives the 6 frames expected
        // above.
        cfg.refuseEraseAddress = 0xFFFFB800u - 5 * 0x800u;
        b.StartBoot(cfg, CpuTypeOf(k.cpu));
        ASSERT_EQ(BootConnect(*b.c), 1);
        ASSERT_EQ(BootEnterProgramState(*b.c, 1), 1);
        // One written byte is enough to fail the blank check. Without it the erase would be
        // skipped and nothing could be refused.
        b.flash.bytes[0] = 0x00;
        b.ClearLog();
        const size_t mark = b.Mark();
        EXPECT_EQ(BootEraseUserArea(*b.c, 1), 0);
        const auto sent = b.SentSince(mark);
        ASSERT_EQ(sent.size(), 2 + k.blockFrames + 1);
        EXPECT_EQ(sent.back(), k.endMarker);
        // Protects the indexing from the end in the next lines.
        ASSERT_GE(b.pane.lines.size(), 4u);
        EXPECT_EQ(b.pane.lines[b.pane.lines.size() - 3], "エラーコード: 51");
        EXPECT_EQ(b.pane.lines[b.pane.lines.size() - 2], k.failLine);
        EXPECT_EQ(b.pane.lines.back(), "NG: 消去");
    }
}

// The blank check alone decides: neither the erase selection nor an erase frame follows it.
TEST_F(Programming, BlankAreaCostsOneExchange) {
    Ready(SimBootCpu::RX231);
    const size_t mark = Mark();
    EXPECT_EQ(BootEraseUserArea(*c, 1), 1);
    EXPECT_EQ(SentSince(mark), (std::vector<Bytes>{{0x4D}}));
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"User ROM : BLANK"}));
}

TEST_F(Programming, EraseSelectionRefused) {
    SimBootConfig cfg;
    // The device ignores the selection instead of refusing it, so no error code line stands before
    // the NG line.
    cfg.silentCommand = 0x48;
    Ready(cfg, CpuRX231);
    flash.bytes[5] = 0;
    EXPECT_EQ(BootEraseUserArea(*c, 1), 0);
    EXPECT_EQ(pane.lines,
              (std::vector<std::string>{"エラーコード: 52", "User ROM : NO BLANK", "NG: 消去選択"}));
}

// Takes the fixture from Programming and adds the CPU type as a parameter.
class FullUpdate : public Programming, public ::testing::WithParamInterface<SimBootCpu> {};

// Runs the update in its required order: erase, program, then compare the CRC. Old firmware is put
// in first, so blank units of the image match the flash only if the erase really worked.
TEST_P(FullUpdate, ImageEndsUpInTheFlashAndTheCrcMatches) {
    Ready(GetParam());
    OldFirmware();
    const std::vector<uint8_t> before = flash.bytes;
    FillImage(*c);
    ASSERT_EQ(BootEraseUserArea(*c, 1), 1);
    const size_t mark = Mark();
    ASSERT_EQ(BootProgramUserArea(*c, true, 1), 1);

    const auto sent = SentSince(mark);
    const size_t units = NonBlankUnits(c->ImageBuffer, Units);
    // The selection, one frame per unit that holds data, and the end frame.
    ASSERT_EQ(sent.size(), 1 + units + 1);
    EXPECT_EQ(sent.front(), (Bytes{0x43}));
    uint32_t previous = 0;
    // Skips the first and the last frame, which are not program frames.
    for (size_t i = 1; i + 1 < sent.size(); ++i) {
        // Command byte, four address bytes, 256 data bytes and the SUM.
        ASSERT_EQ(sent[i].size(), 262u);
        const uint32_t a = AddressOf(sent[i]);
        EXPECT_LT(a, 0xFFFFC000u);
        // Strictly ascending addresses also rule out a unit being sent twice.
        EXPECT_GT(a, previous);
        previous = a;
    }
    EXPECT_EQ(sent.back(), (Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));

    ASSERT_EQ(progress.addresses.size(), Units); // every unit, blank or not
    EXPECT_EQ(progress.addresses.front(), "FFFC0000");
    EXPECT_EQ(progress.addresses[1], "FFFC0100");
    EXPECT_EQ(progress.addresses.back(), "FFFFBF00");
    EXPECT_EQ(progress.gauge.back(), 100);
    EXPECT_EQ(pane.lines.back(), "OK: Prog");

    for (size_t a = 0; a < 0x3C000; ++a)
        ASSERT_EQ(flash.bytes[a], c->ImageBuffer[a]) << a;
    // The image has different data up here, so equality with the old bytes shows that none of it
    // was sent.
    for (size_t a = 0x3C000; a < 0x40000; ++a)
        ASSERT_EQ(flash.bytes[a], before[a]) << a;

    ClearLog();
    // The top of the image and the top of the flash differ at this point, so a match requires a
    // CRC that leaves the kept 16 KB out.
    EXPECT_EQ(CheckFlashCrc(*c), 1);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"CRC Data: 0x" + BootHex(boot->FlashCrc(), 4)}));
    EXPECT_EQ(boot->FlashCrc(), ImageCrc(*c) & 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Cpus, FullUpdate,
                         ::testing::Values(SimBootCpu::RX231, SimBootCpu::RX630, SimBootCpu::RX63T));

TEST_F(Programming, CrcMismatchOrBadReplyFails) {
    struct Case {
        const char* what;
        SimBootConfig cfg;
        bool crcLine;
    };
    SimBootConfig wrong;
    wrong.wrongCrc = true;
    SimBootConfig garbledHead;
    // Damages the byte at index 0 of the reply to command 0x9F. Index 2, used below, lies in the
    // CRC value itself.
    garbledHead.garble = SimBootConfig::Garble{0x9F, 0};
    SimBootConfig garbledValue;
    garbledValue.garble = SimBootConfig::Garble{0x9F, 2};
    SimBootConfig silent;
    silent.silentCommand = 0x9F;
    // The last column tells whether a CRC line is logged. A reply with an intact head is shown
    // even when its value is wrong, while a bad head or silence leaves the pane empty.
    const Case cases[] = {
        {"wrong CRC", wrong, true},
        {"reply not starting with 9F", garbledHead, false},
        {"garbled CRC byte", garbledValue, true},
        {"no reply", silent, false},
    };
    for (const auto& k : cases) {
        BootBench b;
        b.StartBoot(k.cfg, CpuRX231);
        ASSERT_EQ(BootConnect(*b.c), 1);
        ASSERT_EQ(BootEnterProgramState(*b.c, 1), 1);
        FillImage(*b.c);
        // No erase is needed first, because the flash of a fresh bench is blank.
        ASSERT_EQ(BootProgramUserArea(*b.c, false, 1), 1);
        b.ClearLog();
        EXPECT_EQ(CheckFlashCrc(*b.c), 0) << k.what;
        EXPECT_EQ(b.pane.lines.size(), k.crcLine ? 1u : 0u) << k.what;
    }
}

// Compares with a fixed value. The other CRC checks set two calculations against each other and
// would not notice if both changed in the same way.
TEST_F(Programming, ErasedFlashCrcIsTheKnownValue) {
    Ready(SimBootCpu::RX231);
    c->ImageBuffer.assign(0x40000, 0xFF);
    EXPECT_EQ(CheckFlashCrc(*c), 1);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"CRC Data: 0x399F"}));
}

TEST_F(Programming, RefusedUnitStopsWithoutTheEndFrame) {
    SimBootConfig cfg;
    // Unit 10 is filled by FillImage, so it is really sent and can be refused; a blank unit such
    // as 12 would be skipped.
    cfg.refuseProgramAddress = Base + 10 * 256;
    Ready(cfg, CpuRX231);
    FillImage(*c);
    const size_t mark = Mark();
    EXPECT_EQ(BootProgramUserArea(*c, true, 1), 0);
    const auto sent = SentSince(mark);
    EXPECT_EQ(AddressOf(sent.back()), Base + 10 * 256);
    // Unlike the erase, programming stops at the refusal and does not send its end frame.
    for (const auto& f : sent)
        EXPECT_NE(f, (Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}));
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"エラーコード: 53", "Write 失敗", "NG: Prog"}));
    // The address box is left showing the unit that failed.
    EXPECT_EQ(progress.addresses.back(), "FFFC0A00");
}

// The host does not check for blank flash before programming; the refusal with error 52 comes from
// the device.
TEST_F(Programming, UnerasedFlashIsRefusedByTheDevice) {
    Ready(SimBootCpu::RX630);
    OldFirmware();
    FillImage(*c);
    EXPECT_EQ(BootProgramUserArea(*c, false, 1), 0);
    EXPECT_EQ(pane.lines.front(), "エラーコード: 52");
    EXPECT_EQ(CheckFlashCrc(*c), 0);
}

TEST_F(Programming, BlankImageSendsOnlySelectionAndEndFrame) {
    Ready(SimBootCpu::RX231);
    c->ImageBuffer.assign(0x40000, 0xFF);
    const size_t mark = Mark();
    EXPECT_EQ(BootProgramUserArea(*c, true, 1), 1);
    EXPECT_EQ(SentSince(mark), (std::vector<Bytes>{{0x43}, {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}}));
    // Blank units are skipped on the wire but still advance the display, so it reaches the last
    // unit.
    EXPECT_EQ(progress.addresses.size(), Units);
    EXPECT_EQ(progress.addresses.back(), "FFFFBF00");
}

TEST_F(Programming, WithoutAnAddressBoxOnlyTheGaugeMoves) {
    Ready(SimBootCpu::RX231);
    c->ImageBuffer.assign(0x40000, 0xFF);
    EXPECT_EQ(BootProgramUserArea(*c, false, 1), 1);
    EXPECT_TRUE(progress.addresses.empty());
    // One value at the start and one per unit, blank ones included.
    EXPECT_EQ(progress.gauge.size(), Units + 1);
    // Even with the address box asked for, programming has to work without a progress target.
    c->Progress = nullptr; // no main window at all
    EXPECT_EQ(BootProgramUserArea(*c, true, 1), 1);
}

TEST_F(Programming, UnitsBelowTheImageBufferReadAsBlank) {
    Ready(SimBootCpu::RX231);
    // A buffer shorter than the range holds its top (it ends at 0xFFFFFFFF):
    // 1000 bytes below the kept top 16 KB, so its first unit is partly outside.
    c->ImageBuffer.assign(0x4000 + 1000, 0x11);
    const size_t mark = Mark();
    EXPECT_EQ(BootProgramUserArea(*c, false, 1), 1);
    const auto sent = SentSince(mark);
    // The buffer begins at 0xFFFFC000 - 1000 = 0xFFFFBC18, so four units hold data: BC00, BD00,
    // BE00 and BF00.
    ASSERT_EQ(sent.size(), 1u + 4u + 1u);
    const Bytes& first = sent[1];
    EXPECT_EQ(AddressOf(first), 0xFFFFBC00u);
    // Data starts at index 5 of the frame. The first 0x18 = 24 bytes of the unit lie below the
    // buffer and are filled with 0xFF, so index 23 is the last filler byte.
    EXPECT_EQ(first[5 + 23], 0xFF);
    EXPECT_EQ(first[5 + 24], 0x11);
    EXPECT_EQ(AddressOf(sent[4]), 0xFFFFBF00u);
    // The same boundary seen in the flash, where 0xFFFFBC18 is offset 0x3BC18.
    EXPECT_EQ(flash.bytes[0x3BC17], 0xFF);
    EXPECT_EQ(flash.bytes[0x3BC18], 0x11);
}

TEST_F(Programming, HasProgramData) {
    uint8_t unit[256];
    std::fill(std::begin(unit), std::end(unit), 0xFF);
    EXPECT_EQ(HasProgramData(unit, 256), 0);
    // A length of 0 counts as having no data.
    EXPECT_EQ(HasProgramData(unit, 0), 0);
    unit[255] = 0xFE;
    EXPECT_EQ(HasProgramData(unit, 256), 1);
    // The byte that differs lies just past the given length and must not be looked at.
    EXPECT_EQ(HasProgramData(unit, 255), 0);
}
