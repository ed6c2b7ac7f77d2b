// Reader/writer and interface-board commands against the simulated devices.
#include "RwCommands.h"
#include "RwEeprom.h"
#include "RwFixture.h"

#include <functional>

namespace {
using Bytes = std::vector<uint8_t>;

// The default configuration has no interface board, so a test that sends interface-board commands
// must start with this one or those commands time out.
SimReaderWriterConfig WithIfBoard() {
    SimReaderWriterConfig cfg;
    cfg.ifBoardPresent = true;
    return cfg;
}

// Commands whose result is the reply's status byte.
struct AckCase {
    const char* name;
    // Used twice: to count how often the simulated device saw the command, and to aim a fault at
    // that command alone.
    SimRwCommand kind;
    uint32_t pauseMs; // before the reply wait
    // Example: SetTransmitter's accepted reply is 9 bytes long. The command reads the first 3, up
    // to the status, so 6 remain. A command that starts reading more or less of its reply changes
    // this number.
    int restAfterOk;  // reply bytes the command leaves in the ring
    // Takes the world, not the controller, because the controller exists only after Start. The
    // fixture derives from RwWorld, so a test can pass *this.
    std::function<int(RwWorld&)> run;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the output
// would be the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const AckCase& k) {
    return os << k.name;
}

// One row per command, and both AckCommands tests run for each row. The rests differ because the
// replies and the amount read differ: ReadEepromBlock takes the header, the echo and 124 data
// bytes, 131 of 134, and leaves ETX, sum and CR.
const AckCase AckCases[] = {
    {"RestartIfBoard", SimRwCommand::IfRestart, 500, 5, [](RwWorld& f) { return RestartIfBoard(*f.c); }},
    {"SetEspSysMode", SimRwCommand::EspSysMode, 0, 6, [](RwWorld& f) { return SetEspSysMode(*f.c); }},
    {"SetEspUart", SimRwCommand::EspUart, 0, 6, [](RwWorld& f) { return SetEspUart(*f.c, 2, 0, 2); }},
    {"SetOperationMode", SimRwCommand::OpModeSet, 0, 4,
     [](RwWorld& f) { return SetOperationMode(*f.c, 0, 0, false, 0, 0x08); }},
    {"SetTransmitter", SimRwCommand::Transmitter, 0, 6, [](RwWorld& f) { return SetTransmitter(*f.c, 1); }},
    {"InitEeprom", SimRwCommand::EepromInit, 0, 5, [](RwWorld& f) { return InitEeprom(*f.c, false); }},
    {"WriteEepromBlock", SimRwCommand::EepromWrite, 0, 5,
     [](RwWorld& f) {
         // One word at word 41 of block 255. The bytes are in low-byte-first order, so FA 00 is
         // 250.
         return WriteEepromBlock(*f.c, 255, 41, Bytes{0xFA, 0x00}, 1);
     }},
    {"ReadEepromBlock", SimRwCommand::EepromRead, 0, 3,
     [](RwWorld& f) {
         // 62 words need 124 bytes; a smaller buffer makes the call fail before it sends anything.
         EepromImage buf{};
         return ReadEepromBlock(*f.c, 254, 1, buf, 62);
     }},
    {"PassThroughCommand", SimRwCommand::PowerQuery, 0, 0,
     [](RwWorld& f) {
         Bytes reply;
         // On entry the length is that of the whole reply. All 15 bytes are consumed, hence the
         // rest of 0 in this row.
         int length = 15;
         return PassThroughCommand(*f.c, 0x4F, RwPowerQueryData, reply, length);
     }},
};

class AckCommands : public RwFixture, public ::testing::WithParamInterface<AckCase> {
  protected:
    void SetUp() override { Start(WithIfBoard()); }
};
} // namespace

// Runs the same command three times on one controller: accepted, refused, unanswered. Each run
// must flush what the run before it left in the ring, or it would take an old status for its own.
TEST_P(AckCommands, AcceptedRefusedAndSilent) {
    const AckCase& k = GetParam();
    EXPECT_EQ(k.run(*this), 1);
    EXPECT_EQ(Count(k.kind), 1);
    // It took what it needed and left the rest for the next flush.
    EXPECT_EQ(c->RxAvailable(), k.restAfterOk);

    // The count of 1 spends the fault on the next command of this kind, so the silent fault below
    // starts from a clean state.
    rw->SetFault(k.kind, {SimRwFaultKind::Refuse, 1});
    EXPECT_EQ(k.run(*this), 0);

    rw->SetFault(k.kind, {SimRwFaultKind::Silent, 1});
    // Starts at -1, a value no command is expected to return, so the 0 checked below must have
    // come from the call.
    int result = -1;
    // The wait for the reply is 1000 ms and starts after the command's own pause. RestartIfBoard
    // therefore takes 1500 ms, the others 1000, with 10 ms of slack for the polling step.
    ExpectTimeout(ElapsedMs([&] { result = k.run(*this); }), k.pauseMs + 1000);
    EXPECT_EQ(result, 0);
}

TEST_P(AckCommands, ShortReplyFailsAndIsDroppedByTheNextFlush) {
    const AckCase& k = GetParam();
    rw->SetFault(k.kind, {SimRwFaultKind::Short, 1});
    int result = -1;
    // An incomplete reply does not end the wait early: the command runs into its full time-out,
    // just as with silence.
    ExpectTimeout(ElapsedMs([&] { result = k.run(*this); }), k.pauseMs + 1000);
    EXPECT_EQ(result, 0);
    EXPECT_GT(c->RxAvailable(), 0); // the short reply waits in the ring
    // The next attempt starts from its own reply: only that reply's rest remains.
    EXPECT_EQ(k.run(*this), 1);
    // If the flush were missing, the leftover bytes of the short reply would be counted here too,
    // and the status would be read from the wrong place.
    EXPECT_EQ(c->RxAvailable(), k.restAfterOk);
}

// The command name becomes the test name's suffix, so names in the table must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rw, AckCommands, ::testing::ValuesIn(AckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RwFixture, LateAnswerOfAnEarlierAttemptDoesNotCountForTheNext) {
    Start();
    // The third value delays the answer to 1200 ms. The command gives up at about 1000 ms, and the
    // 300 ms slept afterwards carry the clock past the arrival.
    rw->SetFault(SimRwCommand::Transmitter, {SimRwFaultKind::Late, 1, 1200});
    EXPECT_EQ(SetTransmitter(*c, 1), 0);
    clock.Sleep(300);
    clock.ProcessMessages();
    ASSERT_EQ(c->RxAvailable(), 9); // the late acceptance is in the ring now
    // The refusal makes the two answers distinguishable: reading the stale acceptance would give
    // 1, reading the command's own reply gives 0.
    rw->SetFault(SimRwCommand::Transmitter, {SimRwFaultKind::Refuse, 1});
    EXPECT_EQ(SetTransmitter(*c, 1), 0) << "the stale acceptance must not be read";
    EXPECT_EQ(SetTransmitter(*c, 1), 1);
}

TEST_F(RwFixture, RomVersionQueries) {
    Start(WithIfBoard());
    // A value the device never sends, so the next check proves that the query replaced it.
    c->RomVersion = "old";
    EXPECT_EQ(ReadRomVersion(*c, true), 1);
    EXPECT_EQ(c->RomVersion, "ZK4V1.00A");
    EXPECT_TRUE(c->ReplyReceived);
    // Shown with the debug display off.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"ROM Version : ZK4V1.00A"}));

    // Called with false, the query still updates RomVersion but adds no line to the pane. Both
    // queries share this one field, so the board's version overwrites the reader/writer's.
    EXPECT_EQ(ReadIfRomVersion(*c, false), 1);
    EXPECT_EQ(c->RomVersion, "IFB V1.02");
    EXPECT_EQ(pane.lines.size(), 1u);

    // A reply one byte short is no reply; the version stays.
    Traces(true, false);
    // The last value is the number of bytes cut off the reply. The debug display was switched on
    // just before, because the time-out line is expected in the pane.
    rw->SetFault(SimRwCommand::RomVersion, {SimRwFaultKind::Short, 1, 0, 1});
    int result = -1;
    ExpectTimeout(ElapsedMs([&] { result = ReadRomVersion(*c, true); }), 1000);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(c->ReplyReceived);
    EXPECT_EQ(c->RomVersion, "IFB V1.02");
    EXPECT_EQ(pane.lines.back(), "Time Over(10)");

    // The status is not looked at.
    rw->SetFault(SimRwCommand::RomVersion, {SimRwFaultKind::Refuse, 1});
    // A refusal is a complete reply, so the version is taken from it and the call returns 1. The
    // result tells only whether a reply came.
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
    EXPECT_EQ(c->RomVersion, "ZK4V1.00A");
}

TEST_F(RwFixture, InterfaceBoardQueriesNeedTheBoard) {
    Start(); // no interface board: nobody answers its commands
    EXPECT_EQ(ReadIfRomVersion(*c, true), 0);
    EXPECT_FALSE(c->ReplyReceived);
    // 500 ms of pause before the wait plus the 1000 ms time-out: the pause is spent even when no
    // board is there.
    ExpectTimeout(ElapsedMs([&] { EXPECT_EQ(RestartIfBoard(*c), 0); }), 1500);
    EXPECT_EQ(ReadRomVersion(*c, false), 1); // the reader/writer itself is there
}

// The name is 9 characters long. "M515V7" must be followed by blanks or NULs only, in any mix the
// table shows; a single other character in the last place is enough to reject it.
TEST(RwCheckModel, SupportedModelOnly) {
    struct Case {
        std::string name;
        int expected;
    };
    // The names with NULs are built with an explicit length, since a plain literal would end at
    // its first NUL and give the device a shorter name.
    const Case cases[] = {
        {"M515V7   ", 1},
        {std::string("M515V7\0\0\0", 9), 1},
        {std::string("M515V7 \0\0", 9), 1},
        {"M515V8   ", 0},
        {"N515V7   ", 0},
        {"M515V7XYZ", 0},
        {"M515V7  X", 0},
        // Too short to be the model: an empty name or a bare "M515".
        {std::string(9, '\0'), 0},
        {std::string("M515\0\0\0\0\0", 9), 0},
    };
    for (const Case& k : cases) {
        // A fresh world per name, because the device takes its model name from the configuration
        // at Start.
        RwWorld f;
        SimReaderWriterConfig cfg;
        cfg.modelName = k.name;
        f.Start(cfg);
        EXPECT_EQ(CheckModel(*f.c, false), k.expected) << '"' << k.name << '"';
        // An unsupported model still counts as a reply; this flag separates "wrong device" from
        // "no device", which both return 0.
        EXPECT_TRUE(f.c->ReplyReceived);
    }
    RwWorld silent;
    silent.Start();
    silent.rw->silentAll = true;
    // Without a reply the old name must not be judged, or a device that has gone silent would pass
    // as supported.
    silent.c->ModelName = "M515V7   "; // an earlier answer does not count
    ExpectTimeout(silent.ElapsedMs([&] { EXPECT_EQ(CheckModel(*silent.c, true), 0); }), 1000);
    EXPECT_FALSE(silent.c->ReplyReceived);
    EXPECT_TRUE(silent.pane.lines.empty());
}

TEST_F(RwFixture, ModelNameShownWithItsBlanks) {
    Start();
    EXPECT_EQ(ReadModelName(*c, true), 1);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"Module : M515V7   "}));
}

// EnterProgramMode returns 1 in all three outcomes, even for a refusal or silence. What really
// happened shows in ReplyReceived and the log line, so a caller must not read the result as "the
// boot program is running".
TEST_F(RwFixture, ProgramModeOutcomes) {
    struct Case {
        const char* what;
        std::function<void(SimReaderWriter&)> setUp;
        std::string line;
        bool replied;
        // Zero means the outcome must come promptly, below 100 ms. Otherwise ExpectTimeout is
        // used, so 1500 allows 1500 to 1510 ms.
        uint64_t ms; // at least
        int bootEntries;
    };
    const Case cases[] = {
        {"accepted", [](SimReaderWriter&) {}, "ACK Recieve", true, 0, 1},
        {"refused",
         [](SimReaderWriter& d) { d.SetFault(SimRwCommand::ProgramMode, {SimRwFaultKind::Refuse}); }, "Error",
         true, 0, 0},
        {"silent",
         [](SimReaderWriter& d) { d.SetFault(SimRwCommand::ProgramMode, {SimRwFaultKind::Silent}); },
         "Time Over(10)", false, 1500, 0},
    };
    for (const Case& k : cases) {
        RwWorld f;
        f.Start();
        f.Traces(true, false);
        k.setUp(*f.rw);
        int result = -1;
        // The time is stored first and judged later, as the limit depends on the case.
        const uint64_t ms = f.ElapsedMs([&] { result = EnterProgramMode(*f.c); });
        EXPECT_EQ(result, 1) << k.what;
        EXPECT_EQ(f.pane.lines, (std::vector<std::string>{k.line})) << k.what;
        EXPECT_EQ(f.c->ReplyReceived, k.replied) << k.what;
        if (k.ms) {
            ExpectTimeout(ms, k.ms);
        } else {
            EXPECT_LT(ms, 100u) << k.what;
        }
        // The hand-over to the boot program follows the reply, so time must pass before the
        // entries are counted. It also gives a wrong hand-over after a refusal the chance to show
        // up.
        f.clock.AdvanceUs(50'000);
        EXPECT_EQ(f.boot.entered, k.bootEntries) << k.what;
    }
}

TEST_F(RwFixture, WrongGuardCodeIsRefusedByTheReaderWriter) {
    SimReaderWriterConfig cfg;
    // Only the device gets this code. Start gives the controller a different but well-formed one,
    // so the frame is sent and the refusal comes from the device.
    cfg.guardCode = "987654321";
    Start(cfg);
    Traces(true, false);
    EXPECT_EQ(EnterProgramMode(*c), 1);
    EXPECT_EQ(pane.lines.back(), "Error");
    // Counted by the device itself, which shows the refusal was for the code and not for some
    // other reason.
    EXPECT_EQ(rw->guardRejections, 1);
    EXPECT_FALSE(rw->InBootProgram());
}

TEST_F(RwFixture, GuardCodeIsMaskedInEveryTrace) {
    Start();
    Traces(true, true);
    // Start switches the receive trace off, so it is switched on here to bring received bytes
    // under the same check.
    c->fDispRecInfo = true;
    EXPECT_EQ(EnterProgramMode(*c), 1);
    // One "** " for each of the nine digits; the rest of the frame, its sum byte included, is
    // shown as sent.
    const std::string masked = "** ** ** ** ** ** ** ** ** ";
    ASSERT_GE(pane.lines.size(), 4u);
    EXPECT_EQ(pane.lines[0], "ST_PROG_MODE: ");
    EXPECT_EQ(pane.lines[1], "02 00 4E 0A 9B " + masked + "03 D5 0D ");
    EXPECT_EQ(pane.lines[2], "TX: 02 00 4E 0A 9B " + masked + "03 D5 0D ");
    // Looks for the code both as text and as hex bytes, in every line, so a new trace line that
    // prints the frame unmasked fails here.
    for (const std::string& line : pane.lines) {
        EXPECT_EQ(line.find("123456789"), std::string::npos) << line;
        EXPECT_EQ(line.find("31 32 33"), std::string::npos) << line;
    }
    // The reader/writer still heard the real code.
    EXPECT_EQ(Sent().at(0), (Bytes{0x02, 0x00, 0x4E, 0x0A, 0x9B, '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                   0x03, 0xD5, 0x0D}));
}

// The code is checked before the port is used: exactly nine digits. Too short, too long and a
// letter in the last place all fail.
TEST_F(RwFixture, MissingGuardCodeSendsNothing) {
    Start();
    for (const char* bad : {"", "12345678", "12345678X", "1234567890"}) {
        pane.lines.clear();
        c->Deployment.GuardCode = bad;
        // Set to true so that the false below is the call's doing and not a leftover.
        c->ReplyReceived = true;
        EXPECT_EQ(EnterProgramMode(*c), 0) << bad;
        EXPECT_FALSE(c->ReplyReceived);
        ASSERT_EQ(pane.lines.size(), 1u) << "forced, with the debug display off";
        // rfind from position 0 succeeds only if the line starts with this text.
        EXPECT_EQ(pane.lines[0].rfind("NG: ST_PROG_MODE: ", 0), 0u) << pane.lines[0];
        EXPECT_NE(pane.lines[0].find("GuardCode"), std::string::npos);
        // An empty search text is found at position 0 of any line, so this check makes sense only
        // for a non-empty code.
        if (*bad) {
            EXPECT_EQ(pane.lines[0].find(bad), std::string::npos) << "the bad value is not shown";
        }
    }
    EXPECT_TRUE(Sent().empty());
}

// The rate sits in the top two bits of the flags: 00 for 19200, 01 for 9600, 10 for 38400, 11 for
// 115200. The lower six bits are kept, so 0x3F with 38400 becomes 0xBF. 56700 has no code of its
// own and leaves 0x08 as it was.
TEST(RwBitRate, FlagsByteAndAtLeastTwoModeCommands) {
    struct Case {
        uint8_t flags;
        int32_t rate;
        uint8_t sent;
    };
    const Case cases[] = {{0x08, 9600, 0x48},
                          {0xC8, 115200, 0xC8},
                          {0x08, 56700, 0x08},
                          {0x48, 19200, 0x08},
                          {0x3F, 38400, 0xBF}};
    for (const Case& k : cases) {
        RwWorld f;
        f.Start();
        TOpModes modes;
        modes.OpMode1 = 0x01;
        modes.OpMode2 = 0x02;
        modes.OpModeWord = 0x0304;
        modes.OpModeFlags = k.flags;
        EXPECT_EQ(ChangeReaderWriterBitRate(*f.c, modes, k.rate), 1);
        // The caller's structure is changed in place and holds the byte that was sent.
        EXPECT_EQ(modes.OpModeFlags, k.sent);
        // Stops at ETX, because the sum after it varies with the flags. OpModeWord goes out high
        // byte first: 0x0304 as 03 04.
        const Bytes mode{0x02, 0x00, 0x4E, 0x07, 0x10, 0x01, 0x02, k.sent, 0x01, 0x03, 0x04, 0x03};
        const auto sent = f.Sent();
        // Two mode commands and the restart: the mode is sent a second time even though the first
        // was accepted.
        ASSERT_EQ(sent.size(), 3u) << int(k.flags) << " " << k.rate;
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(std::equal(mode.begin(), mode.end(), sent[size_t(i)].begin()));
        EXPECT_EQ(sent[2], (Bytes{0x02, 0x00, 0x4E, 0x01, 0x9D, 0x03, 0xF1, 0x0D}));
    }
}

TEST_F(RwFixture, AfterTheRateChangeTheReaderWriterAnswersOnlyAtTheNewRate) {
    Start();
    TOpModes modes;
    EXPECT_EQ(ChangeReaderWriterBitRate(*c, modes, 9600), 1);
    EXPECT_EQ(rw->Baud(), 9600u);
    // The change affects the device only. The host port still runs at 19200, so the two no longer
    // understand each other until the caller applies the new rate and opens the port again.
    EXPECT_EQ(ReadRomVersion(*c, false), 0);
    c->ApplyBitRate(9600);
    ASSERT_TRUE(c->OpenPort(1));
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
    EXPECT_EQ(CheckModel(*c, false), 1);
}

TEST_F(RwFixture, BitRateChangeRefusedOrPortClosed) {
    Start();
    TOpModes modes;
    // Without a count the refusal lasts through all three attempts.
    rw->SetFault(SimRwCommand::OpModeSet, {SimRwFaultKind::Refuse});
    EXPECT_EQ(ChangeReaderWriterBitRate(*c, modes, 38400), 0);
    EXPECT_EQ(Count(SimRwCommand::OpModeSet), 3);
    // The restart is what puts a stored rate into effect, so it must not be sent when the mode was
    // never accepted.
    EXPECT_EQ(Count(SimRwCommand::RwRestart), 0);
    EXPECT_EQ(modes.OpModeFlags, 0x88); // already holds the new code
    EXPECT_EQ(rw->Baud(), 19200u);

    // Accepted only at the third attempt.
    rw->SetFault(SimRwCommand::OpModeSet, {SimRwFaultKind::Refuse, 2});
    EXPECT_EQ(ChangeReaderWriterBitRate(*c, modes, 38400), 1);
    EXPECT_EQ(Count(SimRwCommand::OpModeSet), 6);
    EXPECT_EQ(Count(SimRwCommand::RwRestart), 1);
    EXPECT_EQ(rw->Baud(), 38400u);

    c->ClosePort();
    const size_t before = wire.log.size();
    EXPECT_EQ(ChangeReaderWriterBitRate(*c, modes, 9600), 0);
    // 9600 would have made it 0x48. With the port closed the call returns before it touches the
    // flags or the line.
    EXPECT_EQ(modes.OpModeFlags, 0x88);
    EXPECT_EQ(wire.log.size(), before);
}

TEST_F(RwFixture, OperationModeQuery) {
    SimReaderWriterConfig cfg;
    cfg.opMode = {0x05, 0x06, 0x0B, 0x0000};
    Start(cfg);
    uint8_t m1 = 0, m2 = 0, fl = 0;
    EXPECT_EQ(ReadOperationMode(*c, m1, m2, fl), 1);
    EXPECT_EQ(m1, 0x05);
    EXPECT_EQ(m2, 0x06);
    EXPECT_EQ(fl, 0x0B);
    EXPECT_TRUE(c->ReplyReceived);
    // The reply is 16 bytes long and the command stops after the flags in byte 7.
    EXPECT_EQ(c->RxAvailable(), 8); // bytes 8-15 wait for the next flush

    // Taken whatever the status says.
    rw->SetFault(SimRwCommand::OpModeQuery, {SimRwFaultKind::Refuse, 1});
    m1 = m2 = fl = 0;
    EXPECT_EQ(ReadOperationMode(*c, m1, m2, fl), 1);
    EXPECT_EQ(fl, 0x0B);

    rw->SetFault(SimRwCommand::OpModeQuery, {SimRwFaultKind::Silent, 1});
    // The marker value shows that a time-out leaves the outputs alone; a caller must check the
    // result before using them.
    m1 = m2 = fl = 0x77;
    EXPECT_EQ(ReadOperationMode(*c, m1, m2, fl), 0);
    EXPECT_EQ(m1, 0x77);
    EXPECT_EQ(fl, 0x77);
    EXPECT_FALSE(c->ReplyReceived);
}

// The length is used both ways: the whole reply's size on entry, the number of bytes copied on
// return. STX, address and status are dropped, so 15 becomes 12 and reply[n] is byte n + 3 of the
// frame.
TEST_F(RwFixture, PassThroughCopiesTheReplyAfterItsStatus) {
    SimReaderWriterConfig cfg;
    cfg.referencePower = 0x0123;
    Start(cfg);
    Bytes reply{0xEE};
    int length = 15;
    EXPECT_EQ(PassThroughCommand(*c, 0x4F, RwPowerQueryData, reply, length), 1);
    EXPECT_EQ(length, 12);
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_EQ(reply[0], 0x08); // the reply's length byte
    // The power is sent low byte first: 0x0123 arrives as 23 01.
    EXPECT_EQ(reply[5], 0x23);
    EXPECT_EQ(reply[6], 0x01);
    EXPECT_EQ(reply[9], 0x03);
    EXPECT_EQ(reply[11], 0x0D);

    rw->SetFault(SimRwCommand::PowerQuery, {SimRwFaultKind::Refuse, 1});
    // A refusal must leave both the buffer and the length as the caller set them.
    reply = {0xEE};
    length = 15;
    EXPECT_EQ(PassThroughCommand(*c, 0x4F, RwPowerQueryData, reply, length), 0);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(reply, Bytes{0xEE});

    // Nonsense arguments fail before anything is sent.
    const size_t before = wire.log.size();
    // Two bytes would not even reach the status, the third byte of a reply.
    length = 2;
    EXPECT_EQ(PassThroughCommand(*c, 0x4F, RwPowerQueryData, reply, length), 0);
    // Restored to a valid value, so that the next call can fail only for its data: 256 bytes do
    // not fit the one-byte length field.
    length = 15;
    EXPECT_EQ(PassThroughCommand(*c, 0x4F, Bytes(256, 0), reply, length), 0);
    EXPECT_EQ(SetEspUart(*c, 16, 0, 2), 0);
    EXPECT_EQ(SetEspUart(*c, 0, 16, 2), 0);
    EXPECT_EQ(wire.log.size(), before);
}

// The debug and transmit flags act together: a normal command shows its label, its frame and the
// TX line only when both are on. Either flag alone shows nothing.
TEST_F(RwFixture, CommandTraces) {
    Start();
    const std::string frame = "02 00 4E 02 9E 01 03 F4 0D ";
    Traces(false, true);
    EXPECT_EQ(SetTransmitter(*c, 1), 1);
    EXPECT_TRUE(pane.lines.empty()) << "transmit trace without debug display shows nothing";

    Traces(true, true);
    EXPECT_EQ(SetTransmitter(*c, 1), 1);
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"TXON_OFF_CMD: ", frame, "TX: " + frame}));

    // The ROM version queries force their frame line.
    pane.lines.clear();
    Traces(false, true);
    EXPECT_EQ(ReadRomVersion(*c, false), 1);
    // One line only: the frame is forced, the "TX: " line is not, and the version itself stays out
    // because the query was called with false.
    EXPECT_EQ(pane.lines, (std::vector<std::string>{"02 00 4F 02 90 00 03 E6 0D "}));

    pane.lines.clear();
    Traces(true, false);
    EXPECT_EQ(SetTransmitter(*c, 1), 1);
    EXPECT_TRUE(pane.lines.empty());
}

TEST_F(RwFixture, InterfaceBoardUartTakesEffectAtItsRestart) {
    SimReaderWriterConfig cfg = WithIfBoard();
    cfg.opMode.flags = 0x48; // the reader/writer runs at 9600 bit/s
    // Host and device must both start at 9600; flags of 0x48 carry that rate's code.
    Start(cfg, 9600);
    // Accepted and stored, but not yet in effect. The first 2 selects 19200 for the board, as the
    // reads after the restart show.
    EXPECT_EQ(SetEspUart(*c, 2, 0, 2), 1);
    EXPECT_EQ(ReadIfRomVersion(*c, false), 1) << "still at 9600 until the board restarts";
    // The acknowledgement still arrives at the old rate, so the host must change its own rate only
    // after this call.
    EXPECT_EQ(RestartIfBoard(*c), 1);
    EXPECT_EQ(ReadIfRomVersion(*c, false), 0);
    c->ApplyBitRate(19200);
    ASSERT_TRUE(c->OpenPort(1));
    // The board needs time to come up after its restart, and a query sent too early would go
    // unanswered.
    clock.Sleep(500);
    EXPECT_EQ(ReadIfRomVersion(*c, false), 1);
    EXPECT_EQ(SetEspSysMode(*c), 1);
    // Unlike the UART setting, this is checked in the stored settings directly, with no restart in
    // between.
    EXPECT_EQ(rw->IfBoard().Stored().sysMode, 1);

    // Back to following the reader/writer.
    EXPECT_EQ(SetEspUart(*c, 0, 0, 2), 1);
    EXPECT_EQ(RestartIfBoard(*c), 1);
    // A first value of 0 ties the board to the reader/writer's rate, which is still 9600 from the
    // flags above.
    c->ApplyBitRate(9600);
    ASSERT_TRUE(c->OpenPort(1));
    clock.Sleep(500);
    EXPECT_EQ(CheckModel(*c, false), 1);
}
