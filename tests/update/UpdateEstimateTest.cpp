// The whole update's progress and the time it has left, against whole
// updates in virtual time: the estimate made at the start from the run's own
// work (its units, its options, the line's rate) against the time the run
// then took, the estimate as the run goes on (a line slower than planned, a
// step that fails, a person slow at the power-cycle notice), and the whole
// percentage that never goes back.
#include "BootProgramming.h"
#include "UpdateEstimate.h"
#include "UpdateRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {
namespace fs = std::filesystem;

// The gauge reaches the estimate as a front end hands it on.
class EstimateProgress : public IMainProgress {
  public:
    explicit EstimateProgress(TUpdateEstimate& e) : e_(e) {}
    void SetGauge(int percent) override { e_.Gauge(percent); }
    void SetTitle(const std::string&) override {}
    void SetAddressText(const std::string&) override {}

  private:
    TUpdateEstimate& e_;
};

struct Sample {
    uint32_t tick;
    TUpdateEstimate::Snapshot at;
};

struct Case {
    const char* name;
    std::function<void(UpdateRig&, RigDevice&)> setUp;
    // The plan knows the line as it is (no adapter the tool cannot see).
    bool planned = true;
};

struct Observed {
    std::vector<Sample> samples; // every 250 ms of the run, and at each gauge step
    uint32_t begun = 0, ended = 0;
    bool ok = false;
    std::vector<TPlannedStep> plan;
};

Observed UpdateWithEstimate(UpdateRig& rig, const std::function<void()>& atNotice = {}) {
    TUpdateEstimate estimate(rig.clock);
    EstimateProgress progress(estimate);
    rig.cont->Progress = &progress;
    Observed run;
    bool sampling = true;
    std::function<void()> sample = [&] {
        if (!sampling) return;
        const TUpdateEstimate::Snapshot s = estimate.Now();
        if (s.running) run.samples.push_back({rig.clock.GetTickCount(), s});
        rig.clock.ScheduleUs(250'000, sample);
    };
    rig.clock.ScheduleUs(0, sample);
    if (atNotice) rig.notice.onShow = atNotice;
    TUpdatePeople people = rig.UpdatePeople();
    people.estimate = &estimate;
    run.begun = rig.clock.GetTickCount();
    TB_WriteClick(*rig.win, rig.update, people);
    run.ended = rig.clock.GetTickCount();
    sampling = false;
    run.ok = rig.update.Outcome.ok;
    run.plan = estimate.Plan();
    EXPECT_FALSE(estimate.Now().running);
    EXPECT_EQ(estimate.Now().wholePercent, 100) << "the end is 100 %";
    rig.cont->Progress = &rig.progress;
    return run;
}

// The whole percentage only goes up, and reaches 100 only at the end.
void ExpectWholeNeverGoesBack(const Observed& run) {
    int last = 0;
    for (const Sample& s : run.samples) {
        EXPECT_GE(s.at.wholePercent, last) << "at " << s.tick - run.begun << " ms";
        EXPECT_LT(s.at.wholePercent, 100);
        last = s.at.wholePercent;
    }
}

// The time left said against the time the run really had left, from
// `fromShare` of the run on: within `share` of it, or two seconds.
void ExpectLeftNear(const Observed& run, double fromShare, double share) {
    const uint32_t total = run.ended - run.begun;
    int looked = 0;
    for (const Sample& s : run.samples) {
        const uint32_t spent = s.tick - run.begun;
        if (spent < uint32_t(total * fromShare)) continue;
        const double real = double(run.ended - s.tick);
        EXPECT_NEAR(double(s.at.msLeft), real, std::max(2000.0, real * share))
            << "at " << spent << " ms of " << total << " (" << s.at.step << ")";
        ++looked;
    }
    EXPECT_GT(looked, 3);
}

uint32_t PlannedMs(const Observed& run) {
    uint32_t ms = 0;
    for (const auto& s : run.plan) ms += s.fixedMs + s.lineMs;
    return ms;
}

// An image with data in its first `bytes` only.
void KeepFirstBytes(UpdateRig& rig, size_t bytes) {
    std::fill(rig.cont->ImageBuffer.begin() + std::ptrdiff_t(bytes), rig.cont->ImageBuffer.end(), uint8_t(0xFF));
}

struct Estimate : ::testing::Test {
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zk4-estimate-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};
} // namespace

TEST_F(Estimate, TheFirstEstimateIsTheRunsOwnWorkAndFollowsTheRunToItsEnd) {
    const fs::path backup = dir / "backup.mot";
    const std::vector<Case> cases = {
        {"the whole built-in image", [](UpdateRig&, RigDevice&) {}},
        {"an image of 16 KB", [](UpdateRig& r, RigDevice&) { KeepFirstBytes(r, 16384); }},
        {"16 KB with a backup",
         [&](UpdateRig& r, RigDevice&) {
             KeepFirstBytes(r, 16384);
             r.update.Options.backupPath = backup.string();
         }},
        {"with the read-back", [](UpdateRig& r, RigDevice&) { r.update.Options.verifyReadback = true; }},
        {"16 KB, asked first whether it is there (it is not)",
         [](UpdateRig& r, RigDevice&) {
             KeepFirstBytes(r, 16384);
             r.update.Options.skipSame = true;
         }},
        {"a reset wait of 3 s", [](UpdateRig& r, RigDevice&) { r.state.Loose.ResWaitTime = 3000; }},
        // Every answer held 16 ms by the adapter: the plan cannot know it;
        // from the write on the estimate has measured the line.
        {"behind an adapter's 16 ms latency", [](UpdateRig&, RigDevice& d) { d.wire->SetAdapterLatencyUs(16'000); },
         false},
    };
    std::vector<uint32_t> durations;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove(backup);
        UpdateRig rig;
        RigDevice& dev = rig.AddDevice("COM1");
        rig.CreateController();
        k.setUp(rig, dev);
        ASSERT_TRUE(rig.Startup().found);
        const Observed run = UpdateWithEstimate(rig);
        ASSERT_TRUE(run.ok);
        ASSERT_FALSE(run.samples.empty());
        const uint32_t total = run.ended - run.begun;
        durations.push_back(total);
        ExpectWholeNeverGoesBack(run);
        if (k.planned) {
            // Said at the start, from the plan alone.
            EXPECT_NEAR(double(run.samples.front().at.msLeft), double(total), total * 0.15)
                << "planned " << PlannedMs(run) << " ms";
            ExpectLeftNear(run, 0.0, 0.20);
        }
        // Half-way on, measured as the run goes.
        ExpectLeftNear(run, 0.5, 0.15);
        // Half the time is about half the work.
        for (const Sample& s : run.samples) {
            if (s.tick - run.begun < total / 2) continue;
            EXPECT_NEAR(s.at.wholePercent, 50, k.planned ? 15 : 35);
            break;
        }
    }
    // The cases differ by minutes and seconds, so the estimates above are no
    // figure of one run.
    EXPECT_GT(durations[0], durations[1] + 60000) << "the whole image against 16 KB";
    EXPECT_GT(durations[2], durations[1] + 60000) << "a backup reads 240 KB";
}

TEST_F(Estimate, AFailedStepLeavesTheWayBackAndThePercentJumpsAhead) {
    SimBootConfig boot;
    boot.refuseEraseAddress = 0xFFFF0000u;
    UpdateRig rig;
    rig.AddDevice("COM1", {}, boot);
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    const Observed run = UpdateWithEstimate(rig);
    ASSERT_FALSE(run.ok);
    ExpectWholeNeverGoesBack(run);
    // The first sample of the way back: the write and the CRC are no longer ahead.
    const Sample* back = nullptr;
    for (const Sample& s : run.samples)
        if (!back && s.at.step == "ボーレート復元") back = &s;
    ASSERT_NE(back, nullptr);
    const double real = double(run.ended - back->tick);
    EXPECT_NEAR(double(back->at.msLeft), real, std::max(2000.0, real * 0.2));
    EXPECT_GE(back->at.wholePercent, 70) << "what is left is the way back alone";
}

TEST_F(Estimate, TheTimeAtThePowerCycleNoticeIsThePersons) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    KeepFirstBytes(rig, 16384);
    ASSERT_TRUE(rig.Startup().found);
    uint32_t noticeTick = 0;
    // The person answers the notice after two minutes.
    Observed run = UpdateWithEstimate(rig, [&] {
        noticeTick = rig.clock.GetTickCount();
        rig.clock.AdvanceUs(120'000'000);
    });
    ASSERT_TRUE(run.ok);
    ExpectWholeNeverGoesBack(run);
    // After the notice: no more left than before it, and near what was left.
    const Sample* before = nullptr;
    const Sample* after = nullptr;
    for (const Sample& s : run.samples) {
        if (s.tick <= noticeTick) before = &s;
        if (!after && s.tick > noticeTick + 120'000) after = &s;
    }
    ASSERT_TRUE(before && after);
    EXPECT_LE(after->at.msLeft, before->at.msLeft);
    const double real = double(run.ended - after->tick);
    EXPECT_NEAR(double(after->at.msLeft), real, std::max(2000.0, real * 0.2));
    EXPECT_LE(after->at.wholePercent - before->at.wholePercent, 5) << "the wait moved nothing on";
}

TEST_F(Estimate, ThePlanIsTheRunsOwnSteps) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController([](TMainState& s) { s.Loose.fInit = 1; });
    ASSERT_TRUE(rig.Startup().found);
    auto names = [](const std::vector<TPlannedStep>& plan) {
        std::vector<std::string> out;
        for (const auto& s : plan) out.push_back(s.name);
        return out;
    };
    TUpdateOptions o;
    EXPECT_EQ(names(PlanUpdate(*rig.win, o)),
              (std::vector<std::string>{"ボーレート変更", "書込設定", "ID照合", "イレース", "ライト", "ベリファイ",
                                        "ボーレート復元", "Get ROM Version", "FLASH DATA"}));
    o.skipSame = true;
    o.backupPath = "b.mot";
    o.verifyReadback = true;
    EXPECT_EQ(names(PlanUpdate(*rig.win, o)),
              (std::vector<std::string>{"ボーレート変更", "書込設定", "ID照合", "同一確認", "バックアップ", "イレース",
                                        "ライト", "ベリファイ", "リードバック", "ボーレート復元", "Get ROM Version",
                                        "FLASH DATA"}));
    TUpdateOptions read;
    read.readPath = "r.mot";
    EXPECT_EQ(names(PlanUpdate(*rig.win, read)),
              (std::vector<std::string>{"ボーレート変更", "書込設定", "ID照合", "読み出し", "ボーレート復元"}));
    // The write's line time follows the units that hold data.
    auto writeMs = [&] {
        for (const auto& s : PlanUpdate(*rig.win, {}))
            if (s.name == "ライト") return s.lineMs;
        return 0u;
    };
    const uint32_t whole = writeMs();
    int units = 0; // of the built-in image's below the kept top, those with data
    for (size_t at = 0; at < 0x3C000; at += 256) units += HasProgramData(rig.cont->ImageBuffer.data() + at, 256);
    KeepFirstBytes(rig, 16384);
    EXPECT_NEAR(double(writeMs()), whole * 64.0 / units, whole * 0.01);
}

TEST_F(Estimate, ReWriteModeAndAReadOutArePlannedAsTheyRun) {
    struct Mode {
        const char* name;
        std::function<void(UpdateRig&)> start;
        const char* firstStep;
    };
    const fs::path out = dir / "read.mot";
    const std::vector<Mode> modes = {
        {"re-write mode behind the interface board", [](UpdateRig& r) { r.StartInRewriteMode(true); }, "再書込設定"},
        {"re-write mode without it", [](UpdateRig& r) { r.StartInRewriteMode(false); }, "Port Open"},
        {"a read-out",
         [&](UpdateRig& r) {
             r.AddDevice("COM1");
             r.CreateController();
             ASSERT_TRUE(r.Startup().found);
             r.update.Options.readPath = out.string();
         },
         "ボーレート変更"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        UpdateRig rig;
        m.start(rig);
        if (::testing::Test::HasFatalFailure()) return;
        const Observed run = UpdateWithEstimate(rig);
        ASSERT_FALSE(run.samples.empty());
        EXPECT_EQ(run.plan.front().name, m.firstStep);
        ExpectWholeNeverGoesBack(run);
        const uint32_t total = run.ended - run.begun;
        EXPECT_NEAR(double(run.samples.front().at.msLeft), double(total), std::max(2000.0, total * 0.15));
        ExpectLeftNear(run, 0.0, 0.20);
    }
}
