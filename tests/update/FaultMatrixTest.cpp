// Every step of an update against every fault a service site meets on its
// line, in virtual time: the reader/writer (or its microcontroller's boot
// program) falls silent, answers after the time-out, answers with a byte
// changed, refuses, or vanishes with its adapter, at that step. Each run ends
// NG with the FailCode and advice of the step (or, at the scan, with the
// reader/writer not found), in bounded time, with its port closed and its
// ownership given up; it never says OK on a device that the fault left
// unwritten.
#include "EmbeddedFirmware.h"
#include "PortOwnershipTable.h"
#include "RwTimings.h"
#include "SimRwFrame.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace {
using Lines = std::vector<std::string>;

enum class Fault { Silence, Late, Garbled, Refused, Vanished };
const Fault kFaults[] = {Fault::Silence, Fault::Late, Fault::Garbled, Fault::Refused, Fault::Vanished};
const char* Name(Fault f) {
    switch (f) {
    case Fault::Silence: return "silence";
    case Fault::Late: return "late";
    case Fault::Garbled: return "garbled";
    case Fault::Refused: return "refused";
    case Fault::Vanished: return "vanished port";
    }
    return "";
}

// When the fault starts: the reader/writer's commands repeat over a run, so
// its faults are switched on when the step's turn has come.
enum class When { FromTheStart, AfterStartup, AtThePowerCycle };

const Lines kConnection = {"R/Wの接続、設定を確認してください。", "ソフトを終了し、R/Wの電源を入れ直してください。",
                           "再度ソフトを起動し、もう一度書き込みを行ってください。"};
const Lines kRetry = {"ソフトを終了し、R/Wの電源を入れ直してください。",
                      "再度ソフトを起動し、もう一度書き込みを行ってください。"};
const Lines kRewrite = {"ソフトを終了し、R/Wの電源を入れ直してください。",
                        "再度ソフトを起動し、［再書込み行う］にチェックを入れてもう一度書き込みを行ってください。"};
const Lines kNotFound = {"R/Wモジュールが見つかりませんでした。", "R/Wの接続を確認してください。"};

struct Step {
    const char* name;
    When when;
    std::vector<SimRwCommand> rw; // the reader/writer commands hit, or
    int boot;                     // the boot program's command byte hit (0x00: the bit-rate matching)
    int after;                    // frames of that command that pass first (mid-way through the step)
    bool eeprom;                  // the EEPROM restore is on
    Lines ngLines;                // forced lines of the step's failure, in this order
    int failCode;
    Lines advice;
    // A changed byte that the step's reader never looks at: the status of the
    // program-mode answer or of a query. The device then did the step, and
    // the run goes on to an honest OK (its CRC matched, its flash holds the
    // image).
    bool garbledIsHarmless = false;
};

// clang-format off
const Step kSteps[] = {
    // name                 when                    reader/writer commands                               boot  after eeprom
    {"scan",                When::FromTheStart,    {SimRwCommand::OpModeSet, SimRwCommand::RomVersion},  -1,   0, false, kNotFound, 0, {}},
    {"bit-rate change",     When::AfterStartup,    {SimRwCommand::OpModeSet},                            -1,   0, false, {"ボーレート変更 : NG", "NG: Port Open"}, 0, kConnection},
    {"program mode",        When::AfterStartup,    {SimRwCommand::ProgramMode},                          -1,   0, false, {"書込設定       : NG"}, 0, kConnection, true},
    {"bit-rate matching",   When::FromTheStart,    {},                                                   0x00, 0, false, {"書込設定       : NG"}, 0, kConnection},
    {"device selection",    When::FromTheStart,    {},                                                   0x10, 0, false, {"書込設定       : NG"}, 0, kConnection},
    {"new bit rate",        When::FromTheStart,    {},                                                   0x3F, 0, false, {"書込設定       : NG"}, 0, kConnection},
    {"user area inquiry",   When::FromTheStart,    {},                                                   0x25, 0, false, {"書込設定       : NG"}, 0, kConnection},
    {"ID check",            When::FromTheStart,    {},                                                   0x60, 0, false, {"ID照合         : NG"}, 1, kRetry},
    {"erase",               When::FromTheStart,    {},                                                   0x59, 10, false, {"イレース       : NG"}, 2, kRetry},
    {"program",             When::FromTheStart,    {},                                                   0x50, 100, false, {"ライト         : NG"}, 3, kRewrite},
    {"CRC",                 When::FromTheStart,    {},                                                   0x9F, 0, false, {"ベリファイ     : NG"}, 4, kRetry},
    {"bit-rate restore",    When::AtThePowerCycle, {SimRwCommand::OpModeSet},                            -1,   0, false, {"ボーレート復元 : NG", "NG : Get ROM Version"}, 0, kConnection},
    {"ROM version",         When::AtThePowerCycle, {SimRwCommand::RomVersion},                           -1,   0, false, {"ボーレート復元 : OK", "NG : Get ROM Version"}, 0, kConnection, true},
    {"EEPROM restore",      When::AtThePowerCycle, {SimRwCommand::EepromRead},                           -1,   0, true,  {"FLASH DATA : NG"}, 0, kConnection},
};
// clang-format on

// Later than any reply time-out of the tool, and than all three tries of a
// retried command.
constexpr uint32_t kLateMs = 5000;

SimRwFault RwFault(Fault f) {
    switch (f) {
    case Fault::Silence: return {SimRwFaultKind::Silent};
    case Fault::Late: return {SimRwFaultKind::Late, -1, kLateMs};
    case Fault::Garbled: return {SimRwFaultKind::Garble};
    case Fault::Refused: return {SimRwFaultKind::Reject};
    case Fault::Vanished: return {SimRwFaultKind::Vanish};
    }
    return {};
}

SimBootFault BootFault(Fault f, const Step& s) {
    SimBootFault b;
    b.kind = f == Fault::Silence   ? SimBootFaultKind::Silent
             : f == Fault::Late    ? SimBootFaultKind::Late
             : f == Fault::Garbled ? SimBootFaultKind::Garble
             : f == Fault::Refused ? SimBootFaultKind::Refuse
                                   : SimBootFaultKind::Vanish;
    b.command = uint8_t(s.boot);
    b.after = s.after;
    b.lateUs = uint64_t(kLateMs) * 1000;
    return b;
}

bool InOrder(const Lines& log, const Lines& wanted) {
    auto at = log.begin();
    for (const auto& w : wanted) {
        at = std::find(at, log.end(), w);
        if (at == log.end()) return false;
        ++at;
    }
    return true;
}

bool FlashHoldsImage(const RigDevice& d) {
    return std::equal(d.flash.bytes.begin(), d.flash.bytes.begin() + 0x3C000, EmbeddedFirmwareData());
}

// The reader/writer at 38400 bit/s, so that a bit-rate change or restore
// that did not happen shows; the run owns its port, and hears requests to
// stop, as the command line's run does.
struct Session {
    UpdateRig rig;
    PortOwnershipTable owners;
    PortOwnershipTable::Run ownership{owners, "this run"};
    RigDevice* dev = nullptr;
    TStopRequests requests;
    TStopRule rule{requests};
    std::vector<std::string> answers; // to requests the run did not take

    explicit Session(bool eeprom) {
        SimReaderWriterConfig cfg;
        cfg.opMode.flags = uint8_t(UpdateRig::RwFlagsForRate(38400));
        dev = &rig.AddDevice("COM1", cfg);
        rig.CreateController([eeprom](TMainState& s) { s.Loose.fInit = eeprom ? 1 : 0; });
        rig.cont->Ownership = &ownership;
        rig.cont->Stop = &rule;
        rig.stop = &rule;
        rule.Answer = [this](const std::string& text) { answers.push_back(text); };
    }
    // The whole run as the command line makes it: the start-up connection,
    // then the update, or the port given up when nothing was found.
    bool Go(const std::function<void()>& afterStartup = {}) {
        const bool found = rig.Startup().found && rig.cont->ConnectionFound;
        if (!found) {
            rig.cont->ClosePort();
            return false;
        }
        if (afterStartup) afterStartup();
        rig.Update();
        return true;
    }
};
} // namespace

TEST(FaultMatrix, EveryStepAgainstEveryFault) {
    // What a fault-free run of each kind takes, the yardstick of "bounded".
    uint64_t cleanUs[2];
    for (bool eeprom : {false, true}) {
        Session clean(eeprom);
        ASSERT_TRUE(clean.Go());
        ASSERT_EQ(clean.rig.result.label1, "OK");
        cleanUs[eeprom] = clean.rig.clock.NowUs();
    }

    for (const Step& step : kSteps) {
        for (Fault fault : kFaults) {
            SCOPED_TRACE(std::string(step.name) + " x " + Name(fault));
            Session run(step.eeprom);
            UpdateRig& rig = run.rig;
            RigDevice& dev = *run.dev;
            auto armReaderWriter = [&] {
                for (SimRwCommand c : step.rw) dev.rw->SetFault(c, RwFault(fault));
            };
            if (step.boot >= 0) dev.boot->config.fault = BootFault(fault, step);
            if (step.when == When::FromTheStart) armReaderWriter();
            if (step.when == When::AtThePowerCycle) {
                auto powerCycle = rig.notice.onShow;
                rig.notice.onShow = [powerCycle, armReaderWriter] {
                    powerCycle();
                    armReaderWriter();
                };
            }
            const bool found = run.Go(step.when == When::AfterStartup ? std::function<void()>(armReaderWriter)
                                                                      : std::function<void()>());
            const Lines& log = rig.pane.lines;

            EXPECT_LE(rig.clock.NowUs(), cleanUs[step.eeprom] + 60'000'000u) << "a run that does not end";
            EXPECT_FALSE(rig.cont->CommX1.Connected());
            EXPECT_EQ(run.owners.OwnerOf("COM1"), "") << "the port's ownership is given up";

            if (step.ngLines == kNotFound) {
                EXPECT_FALSE(found);
                EXPECT_TRUE(InOrder(log, kNotFound));
                EXPECT_TRUE(rig.result.events.empty()) << "no update ran";
                continue;
            }
            ASSERT_TRUE(found);
            if (fault == Fault::Garbled && step.garbledIsHarmless) {
                EXPECT_EQ(rig.result.label1, "OK");
                EXPECT_TRUE(FlashHoldsImage(dev));
                continue;
            }
            Lines wanted = step.ngLines;
            if (step.failCode == 0 && std::string(step.name) == "program mode" && fault == Fault::Refused)
                wanted.push_back(ProgramModeRefusedLine);
            EXPECT_TRUE(InOrder(log, wanted)) << ::testing::PrintToString(log);
            EXPECT_EQ(rig.update.FailCode, step.failCode);
            EXPECT_EQ(rig.result.label1, "NG");
            EXPECT_TRUE(std::find(log.begin(), log.end(), "アップデートが正常に終了しました。") == log.end());
            ASSERT_GE(log.size(), step.advice.size() + 2);
            const Lines tail(log.end() - long(step.advice.size()) - 2, log.end());
            Lines expectedTail = {"アップデートに失敗しました。", ""};
            expectedTail.insert(expectedTail.end(), step.advice.begin(), step.advice.end());
            EXPECT_EQ(tail, expectedTail);
        }
    }
}

namespace {
// A fault-free run as the wire saw it: when the start-up connection ended,
// when the power-cycle notice came, every frame with its virtual time.
struct CleanRun {
    uint64_t startupEndUs = 0, noticeUs = 0, endUs = 0;
    std::vector<SimWire::Record> log;
    std::vector<uint8_t> flashBefore;
};

CleanRun RunClean(bool eeprom) {
    Session s(eeprom);
    CleanRun r;
    r.flashBefore = s.dev->flash.bytes;
    auto powerCycle = s.rig.notice.onShow;
    s.rig.notice.onShow = [&] {
        r.noticeUs = s.rig.clock.NowUs();
        powerCycle();
    };
    s.Go([&] { r.startupEndUs = s.rig.clock.NowUs(); });
    r.endUs = s.rig.clock.NowUs();
    r.log = s.dev->wire->log;
    return r;
}

// The time an answer gives ("残り約25秒", "残り約3分"), in seconds.
double SecondsSaid(const std::string& answer) {
    const size_t at = answer.find("約");
    if (at == std::string::npos) return -1;
    size_t end = at + std::string("約").size();
    const size_t digits = end;
    while (end < answer.size() && std::isdigit(static_cast<unsigned char>(answer[end]))) ++end;
    const double n = std::stod(answer.substr(digits, end - digits));
    return answer.compare(end, std::string("分").size(), "分") == 0 ? n * 60 : n;
}

// When the step's command leaves (after its `after` frames) in that run.
std::optional<uint64_t> CommandLeavesUs(const CleanRun& run, const Step& step) {
    const uint64_t from = step.when == When::AfterStartup      ? run.startupEndUs
                          : step.when == When::AtThePowerCycle ? run.noticeUs
                                                               : 0;
    int seen = 0;
    for (const auto& rec : run.log) {
        if (!rec.fromHost || rec.us < from || rec.bytes.empty()) continue;
        bool hit = false;
        if (step.boot >= 0) {
            hit = rec.bytes[0] == uint8_t(step.boot);
        } else {
            SimRwParser parser;
            parser.Feed(rec.bytes.data(), rec.bytes.size(), rec.us, [&](const SimRwFrame& f) {
                hit = hit || std::find(step.rw.begin(), step.rw.end(), SimRwClassify(f)) != step.rw.end();
            });
        }
        if (hit && seen++ == step.after) return rec.us;
    }
    return std::nullopt;
}
} // namespace

// The interrupt column: Ctrl+C (or SIGTERM) at each step, the moment the
// step's command has left. Before the first erase command the run stops at
// its next wait, puts the reader/writer back as a failed step there does,
// and ends NG naming the step, its firmware untouched. From the erase on the
// request is answered and the update runs to an honest OK; so does the
// restore after the write.
TEST(FaultMatrix, InterruptAtEveryStep) {
    const CleanRun clean[2] = {RunClean(false), RunClean(true)};
    // The step a stopped run names (the program mode is the boot connection's).
    const std::map<std::string, std::string> stopsAt = {
        {"bit-rate change", "ボーレート変更"}, {"program mode", "書込設定"}, {"bit-rate matching", "書込設定"},
        {"device selection", "書込設定"},      {"new bit rate", "書込設定"}, {"user area inquiry", "書込設定"},
        {"ID check", "ID照合"}};
    const std::vector<std::string> writing = {"erase", "program", "CRC"};
    const std::string writingAnswer =
        "中断できません: 今止めるとR/Wのファームウェアが消えたままになります。アップデートを続けます（残り約";
    const std::string puttingBackAnswer =
        "中断できません: R/Wを元の状態に戻しています。このまま終了までお待ちください（残り約";

    for (const Step& step : kSteps) {
        const std::string name = step.name;
        SCOPED_TRACE(name + " x interrupt");
        const CleanRun& run = clean[step.eeprom];
        const std::optional<uint64_t> leaves = CommandLeavesUs(run, step);
        ASSERT_TRUE(leaves.has_value());
        // SIGTERM at one step, Ctrl+C at the others; the write hears a second Ctrl+C.
        const TStopCause cause = name == "device selection" ? TStopCause::Terminate : TStopCause::Interrupt;
        const int requests = name == "program" ? 2 : 1;

        Session s(step.eeprom);
        UpdateRig& rig = s.rig;
        for (int i = 0; i < requests; ++i)
            rig.clock.ScheduleUs(*leaves + 1 + uint64_t(i) * 1'000'000, [&s, cause] { s.requests.Request(cause); });
        uint64_t noticeUs = 0;
        auto powerCycle = rig.notice.onShow;
        rig.notice.onShow = [&] {
            noticeUs = rig.clock.NowUs();
            powerCycle();
        };
        const bool found = s.Go();
        const Lines& log = rig.pane.lines;
        EXPECT_FALSE(rig.cont->CommX1.Connected());
        EXPECT_EQ(s.owners.OwnerOf("COM1"), "") << "the port's ownership is given up";

        if (name == "scan") {
            EXPECT_FALSE(found);
            EXPECT_TRUE(s.rule.Taken());
            // The probe under way is heard to its time-out (the reader/writer
            // at another rate does not answer it); nothing follows it.
            EXPECT_LT(rig.clock.NowUs() - *leaves, uint64_t(RwReplyTimeoutMs) * 1000 + 500'000u)
                << "the scan stops at its next wait";
            EXPECT_EQ(s.dev->flash.bytes, run.flashBefore);
            continue;
        }
        ASSERT_TRUE(found);
        if (stopsAt.count(name)) {
            const std::string at = stopsAt.at(name);
            EXPECT_TRUE(s.rule.Taken());
            EXPECT_EQ(s.rule.Cause(), cause);
            EXPECT_EQ(rig.result.label1, "NG");
            EXPECT_TRUE(InOrder(log, {StopLine(cause, at), "ボーレート復元 : OK", "アップデートに失敗しました。"}))
                << ::testing::PrintToString(log);
            EXPECT_EQ(std::count(log.begin(), log.end(), StopLine(cause, at)), 1) << "said once";
            // Its own line, not the failure line of the step it cut short
            // ("NG: Port Open", "... : NG"): nothing else failed.
            for (const std::string& l : log)
                EXPECT_TRUE(l == StopLine(cause, at) || (l.rfind("NG", 0) != 0 && !l.ends_with(" : NG"))) << l;
            EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                                     [](const std::string& l) { return l.rfind("イレース", 0) == 0; }))
                << "nothing is erased";
            EXPECT_EQ(s.dev->flash.bytes, run.flashBefore);
            EXPECT_EQ(rig.update.Outcome.failedStep, at + "（中断）");
            EXPECT_TRUE(s.answers.empty());
            // The step ends at its next wait, and the putting back begins:
            // the reset's wait, then the power-cycle notice.
            EXPECT_GT(noticeUs, *leaves);
            EXPECT_LT(noticeUs - *leaves, 3'000'000u) << "the run stops at its next wait";
            continue;
        }
        // The run is not stopped: it ends OK with the image in the flash,
        // every request answered once.
        EXPECT_FALSE(s.rule.Taken());
        EXPECT_EQ(rig.result.label1, "OK") << ::testing::PrintToString(log);
        EXPECT_TRUE(FlashHoldsImage(*s.dev));
        ASSERT_EQ(s.answers.size(), size_t(requests));
        const bool inWrite = std::find(writing.begin(), writing.end(), name) != writing.end();
        for (const std::string& answer : s.answers)
            EXPECT_EQ(answer.rfind(inWrite ? writingAnswer : puttingBackAnswer, 0), 0u) << answer;
        EXPECT_TRUE(std::find(log.begin(), log.end(), s.answers.front()) == log.end()) << "not in the log";
        if (inWrite) {
            // "About how long": within a factor of two of what the run took.
            const double said = SecondsSaid(s.answers.front());
            const double took = double(run.endUs - *leaves) / 1e6;
            EXPECT_GE(said, took / 2) << s.answers.front();
            EXPECT_LE(said, took * 2 + 10) << s.answers.front();
        }
    }
}
