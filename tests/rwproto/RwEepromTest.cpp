// EEPROM commands, the settings restore and the reference power against the
// simulated reader/writer.
#include "RwCommands.h"
#include "RwEeprom.h"
#include "RwFixture.h"
#include "RwMenu.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Kind = SimRwCommand;

// Byte indexes into the 124-byte image, where word n (from 1) lies at bytes 2n - 2 and 2n - 1. The
// ranges are therefore word 26, word 32 and words 40 to 62. Word 41, where the reference power is
// stored, is among them.
bool Renewed(int i) {
    return (i >= 50 && i <= 51) || (i >= 62 && i <= 63) || (i >= 78 && i <= 123);
}
} // namespace

TEST_F(RwFixture, RestoreKeepsTheSettingsAndTakesTheRenewedBytes) {
    Start();
    // Taken as copies, since the references read after the restore show the device's current
    // content.
    const SimEepromImage factoryBefore = rw->Factory();
    const SimEepromImage allBefore = rw->AllData();

    EXPECT_EQ(RestoreEepromSettings(*w), 1);

    EXPECT_EQ(rw->eepromInits, 1);
    EXPECT_FALSE(rw->lastInitScanMode);
    const SimEepromImage& factory = rw->Factory();
    const SimEepromImage& all = rw->AllData();
    int renewedAndChanged = 0;
    for (int i = 0; i < 124; ++i) {
        const size_t k = size_t(i);
        if (Renewed(i)) {
            EXPECT_EQ(all[k], factory[k]) << i;
            // Counts renewed bytes that really differ from before. If the initialisation left some
            // unchanged, the comparison of the two images could pass without proving that anything
            // was taken over.
            renewedAndChanged += factory[k] != factoryBefore[k];
        } else {
            EXPECT_EQ(factory[k], factoryBefore[k]) << i;
            EXPECT_EQ(all[k], allBefore[k]) << i;
        }
    }
    EXPECT_EQ(renewedAndChanged, 2 + 2 + 46);
    // Both images are read before the initialisation overwrites them. One more read fetches the
    // renewed bytes, then come five writes, and two final reads verify what was stored.
    const std::vector<Kind> expected{Kind::EepromRead,  Kind::EepromRead,  Kind::EepromInit,
                                     Kind::EepromRead,  Kind::EepromWrite, Kind::EepromWrite,
                                     Kind::EepromWrite, Kind::EepromWrite, Kind::EepromWrite,
                                     Kind::EepromRead,  Kind::EepromRead};
    EXPECT_EQ(rw->SeenKinds(), expected);
    // The all-data image goes back in its four blocks.
    std::vector<std::pair<int, int>> writes;
    // In a write command byte 1 of the data is the block and byte 3 the number of words. 255 takes
    // the factory image in one go; 20 + 10 + 8 + 24 again makes 62 words.
    for (const auto& s : rw->seen)
        if (s.kind == Kind::EepromWrite) writes.emplace_back(s.data[1], s.data[3]);
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{255, 62}, {0, 20}, {1, 10}, {2, 8}, {3, 24}}));
}

TEST_F(RwFixture, RestoreUsesTheScanModeInitialisationWhenSet) {
    Start();
    // Nonzero selects the other form of the initialisation command; the device records which form
    // it received last.
    state.Loose.fInitScanMode = 1;
    EXPECT_EQ(RestoreEepromSettings(*w), 1);
    EXPECT_TRUE(rw->lastInitScanMode);
}

// The list of commands seen is the real check: the restore neither repeats a failed command nor
// sends a later one. Where a fault is limited to one use, a retry would succeed and show up in the
// list.
TEST_F(RwFixture, RestoreStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        Kind kind;
        SimRwFault fault;
        std::vector<Kind> seen;
    };
    const Case cases[] = {
        {"first read fails", Kind::EepromRead, {SimRwFaultKind::Silent, 1}, {Kind::EepromRead}},
        {"first read echoes another start",
         Kind::EepromRead,
         {SimRwFaultKind::WrongEcho, 1},
         {Kind::EepromRead}},
        {"initialisation refused",
         Kind::EepromInit,
         {SimRwFaultKind::Refuse, 1},
         {Kind::EepromRead, Kind::EepromRead, Kind::EepromInit}},
        {"second block write refused",
         Kind::EepromWrite,
         {SimRwFaultKind::Refuse, 2},
         {Kind::EepromRead, Kind::EepromRead, Kind::EepromInit, Kind::EepromRead, Kind::EepromWrite}},
    };
    for (const Case& k : cases) {
        RwWorld f;
        f.Start();
        const SimEepromImage factory = f.rw->Factory();
        const SimEepromImage all = f.rw->AllData();
        f.rw->SetFault(k.kind, k.fault);
        EXPECT_EQ(RestoreEepromSettings(*f.w), 0) << k.what;
        EXPECT_EQ(f.rw->SeenKinds(), k.seen) << k.what;
        // In the write case the initialisation has already been accepted, so the images need not
        // match their earlier state. The failures before that point must leave both untouched.
        if (k.kind != Kind::EepromWrite) {
            EXPECT_EQ(f.rw->Factory(), factory) << k.what << ": nothing written";
            EXPECT_EQ(f.rw->AllData(), all) << k.what;
        }
    }
}

// An acknowledgement is no proof that data was stored, so only the final comparison can find this
// loss. All five writes and all five reads take place before the restore reports 0.
TEST_F(RwFixture, RestoreFailsWhenTheReadBackDiffers) {
    Start();
    // The block 0 write of the all-data image is acknowledged but lost.
    rw->SetFault(Kind::EepromWrite, {SimRwFaultKind::Forget, 1, 0, 0, 1});
    EXPECT_EQ(RestoreEepromSettings(*w), 0);
    EXPECT_EQ(Count(Kind::EepromWrite), 5);
    EXPECT_EQ(Count(Kind::EepromRead), 5);
}

TEST_F(RwFixture, BlockReadChecksItsEcho) {
    Start();
    // Filled with a marker to show that a reply with the wrong echo is rejected before any of its
    // data reaches the buffer.
    Bytes buffer(124, 0xAB);
    rw->SetFault(Kind::EepromRead, {SimRwFaultKind::WrongEcho, 1});
    EXPECT_EQ(ReadEepromBlock(*c, 254, 1, buffer, 62), 0);
    EXPECT_EQ(buffer, Bytes(124, 0xAB));
    EXPECT_EQ(ReadEepromBlock(*c, 254, 1, buffer, 62), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), rw->Factory().begin()));

    // Blocks 0-2 go without naming their block.
    Bytes part(40);
    EXPECT_EQ(ReadEepromBlock(*c, 0, 1, part, 20), 1);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), rw->AllData().begin()));
    // Sub-command, start word and word count, 0x14 being 20. The form used for blocks 254 and 255
    // also carries the block number.
    EXPECT_EQ(rw->seen.back().data, (Bytes{0x70, 0x01, 0x14}));
}

TEST_F(RwFixture, EepromArgumentsThatCannotBeSentFailWithoutSending) {
    Start();
    // 62 words need 124 bytes, so a 10-byte buffer must be refused before the reply could overrun
    // it.
    Bytes small(10);
    EXPECT_EQ(ReadEepromBlock(*c, 254, 1, small, 62), 0);
    const Bytes big(2 * 126, 0x55);
    EXPECT_EQ(WriteEepromBlock(*c, 255, 1, big, 126), 0); // 2n + 4 would not fit the length byte
    // One word needs two data bytes and only one is given.
    EXPECT_EQ(WriteEepromBlock(*c, 255, 1, Bytes{0x01}, 1), 0);
    EXPECT_TRUE(Sent().empty());
}

// 200 and 300 themselves still count as in range. A value outside does not fail the call: 250 is
// stored instead and the result stays 1.
TEST(RwPowerReference, StoredWhenInRangeElse250) {
    for (auto [measured, stored] : {std::pair{199, 250}, {200, 200}, {300, 300}, {301, 250}}) {
        RwWorld f;
        SimReaderWriterConfig cfg;
        cfg.power = 512;
        cfg.referencePower = uint16_t(measured);
        f.Start(cfg);
        f.Traces(true, false);
        EXPECT_EQ(SetPowerReference(*f.w), 1) << measured;
        // The log shows the measured value, even where 250 is stored in its place.
        EXPECT_EQ(f.pane.lines, (std::vector<std::string>{"POWER       : 512",
                                                          "REF POWER   : " + std::to_string(measured)}));
        // Word 41 of the factory image, low byte first.
        EXPECT_EQ(f.rw->Factory()[80] | (f.rw->Factory()[81] << 8), stored) << measured;
        // The transmitter is switched on for the measurement and is still on when the call
        // returns.
        EXPECT_TRUE(f.rw->TransmitterOn());
    }
}

// The order is transmitter on, power query, EEPROM write. A failure in either of the first two
// must keep the stored reference as it is.
TEST_F(RwFixture, PowerReferenceStopsAtTheFirstFailedCommand) {
    Start();
    rw->SetFault(Kind::Transmitter, {SimRwFaultKind::Refuse, 1});
    EXPECT_EQ(SetPowerReference(*w), 0);
    EXPECT_EQ(rw->SeenKinds(), std::vector<Kind>{Kind::Transmitter});
    rw->SetFault(Kind::PowerQuery, {SimRwFaultKind::Silent, 1});
    EXPECT_EQ(SetPowerReference(*w), 0);
    // The count covers both attempts above, as the device's record is not cleared between them.
    EXPECT_EQ(Count(Kind::EepromWrite), 0);
}

// The lines are compared exactly, blanks and spelling included, so a changed log text needs a
// change here.
TEST(RwMenu, HandlerLogLines) {
    struct Case {
        const char* what;
        void (*handler)(TMainWindowCore&);
        std::function<void(RwWorld&)> setUp;
        std::vector<std::string> lines;
    };
    // A handler logs the result of the command it calls. A refused program mode therefore still
    // logs OK, because EnterProgramMode returns 1 once the frame is sent. A missing guard code
    // gives two lines: the command's own message, then the handler's NG.
    const Case cases[] = {
        {"ROM version", Rom1Click, [](RwWorld&) {}, {"ROM Verision : ZK4V1.00A"}},
        {"ROM version, silent", Rom1Click, [](RwWorld& f) { f.rw->silentAll = true; }, {}},
        {"program mode", Boot1Click, [](RwWorld&) {}, {"SetProgMode :  : OK"}},
        {"program mode, refused",
         Boot1Click,
         [](RwWorld& f) { f.rw->SetFault(Kind::ProgramMode, {SimRwFaultKind::Refuse}); },
         {"SetProgMode :  : OK"}},
        {"program mode, no guard code",
         Boot1Click,
         [](RwWorld& f) { f.c->Deployment.GuardCode.clear(); },
         {"NG: ST_PROG_MODE: ガードコードが設定されていないか不正です (設定ファイルの [Device] GuardCode "
          "に9桁の数字を設定してください)",
          "SetProgMode :  : NG"}},
        {"power", MnGetPowerClick, [](RwWorld&) {}, {"Set PowerRef : OK"}},
        {"power, silent", MnGetPowerClick, [](RwWorld& f) { f.rw->silentAll = true; }, {"Set PowerRef : NG"}},
        {"initialise", MnInitClick, [](RwWorld&) {}, {"TxInitEEPROM : OK"}},
        {"initialise, refused",
         MnInitClick,
         [](RwWorld& f) { f.rw->SetFault(Kind::EepromInit, {SimRwFaultKind::Refuse}); },
         {"TxInitEEPROM : NG"}},
        {"factory data, silent",
         MngetInitDataClick,
         [](RwWorld& f) { f.rw->silentAll = true; },
         {"EEPROM_FACTALLDATA : NG"}},
        {"restore", mnSetFactInitClick, [](RwWorld&) {}, {" : OK"}},
        {"restore, refused",
         mnSetFactInitClick,
         [](RwWorld& f) { f.rw->SetFault(Kind::EepromInit, {SimRwFaultKind::Refuse}); },
         {" : NG"}},
    };
    for (const Case& k : cases) {
        RwWorld f;
        f.Start();
        // Must follow Start, which creates the device and the controller and sets a valid guard
        // code; a code cleared earlier would be filled in again.
        k.setUp(f);
        k.handler(*f.w);
        EXPECT_EQ(f.pane.lines, k.lines) << k.what;
    }
}

TEST_F(RwFixture, FactoryDataHandlerLogsTheImageInHex) {
    Start();
    // Makes sure the debug display is off, so the image line below is known to appear without it.
    ASSERT_FALSE(state.Loose.fDispDebugInfo);
    MngetInitDataClick(*w);
    ASSERT_EQ(pane.lines.size(), 2u);
    EXPECT_EQ(pane.lines[0], "EEPROM_FACTALLDATA : OK");
    std::string hex;
    // Two hex digits, a blank and the terminating NUL fill the four bytes exactly.
    char two[4];
    for (uint8_t b : rw->Factory()) {
        std::snprintf(two, sizeof two, "%02X ", b);
        hex += two;
    }
    // 124 bytes at three characters each make one line of 372 characters, which ends with a blank.
    EXPECT_EQ(pane.lines[1], hex);
}
