// What the progress window and the step title say while the power-cycle
// notice waits for OK: the notice's own step, neither the write before it
// nor the restore that only starts once the notice has been answered.
#include "UpdateRig.h"

#include <gtest/gtest.h>

namespace {
using Lines = std::vector<std::string>;

struct Seen {
    std::string label1, label2, title;
};

// Runs an update and notes the texts at the moment the notice is up.
std::vector<Seen> TextsAtTheNotice(UpdateRig& rig) {
    std::vector<Seen> seen;
    auto powerCycle = rig.notice.onShow;
    rig.notice.onShow = [&rig, &seen, powerCycle] {
        seen.push_back({rig.result.label1, rig.result.label2,
                        rig.progress.titles.empty() ? std::string() : rig.progress.titles.back()});
        if (powerCycle) powerCycle();
    };
    rig.Update();
    return seen;
}

// The Label1 texts in the order shown, without repeats.
Lines Steps(const Lines& history) {
    Lines steps;
    for (const auto& t : history)
        if (steps.empty() || steps.back() != t) steps.push_back(t);
    return steps;
}
} // namespace

TEST(ProgressText, FollowsTheStepAroundThePowerCycleNotice) {
    UpdateRig rig;
    rig.AddDevice("COM1");
    rig.CreateController();
    ASSERT_TRUE(rig.Startup().found);
    const std::vector<Seen> seen = TextsAtTheNotice(rig);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label1, "電源再投入");
    EXPECT_EQ(seen[0].label2, "R/Wの電源を入れ直してください。");
    EXPECT_EQ(seen[0].title, "");
    EXPECT_EQ(Steps(rig.result.label1History),
              (Lines{"", "書き込み開始...", "ボーレート変更中...", "書込設定中...", "ID照合中...", "イレース中...",
                     "ライト中...", "ベリファイ中...", "電源再投入", "ボーレート復元中...", "OK"}));
    EXPECT_EQ(rig.result.label1, "OK");
}

TEST(ProgressText, FollowsTheStepAroundTheNoticeInReWriteMode) {
    UpdateRig rig;
    rig.StartInRewriteMode(true);
    const std::vector<Seen> seen = TextsAtTheNotice(rig);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].label1, "電源再投入");
    EXPECT_EQ(seen[0].label2, "R/Wの電源を入れ直してください。");
    EXPECT_EQ(seen[0].title, "") << "not the restore's 設定復元 yet";
    const Lines steps = Steps(rig.result.label1History);
    const Lines tail(steps.end() - 4, steps.end());
    EXPECT_EQ(tail, (Lines{"ベリファイ中...", "電源再投入", "IFB設定復元中...", "OK"}));
}
