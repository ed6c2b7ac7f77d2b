// The live line's text: cut to a terminal's columns at a character's
// boundary (two columns for Japanese), control characters made blanks, the
// time left as a person reads it, the step named as the line names it.
#include "LiveText.h"

#include <gtest/gtest.h>

TEST(LiveText, FitsAWidthWithoutSplittingACharacter) {
    struct Case {
        std::string text;
        int columns;
        std::string fitted;
    };
    const std::vector<Case> cases = {
        {"ライト  45%", 20, "ライト  45%"},
        {"ライト  45%", 5, "ライ"}, // the third kana would need columns 5 and 6
        {"ライト  45%", 6, "ライト"},
        {"COM3  ボーレート変更", 8, "COM3  ボ"},
        {"a\tb\r\nc\033[2J", 20, "a b  c [2J"}, // nothing that moves the cursor or clears the screen
        {"×…○", 4, "×…"},                       // ambiguous width: counted as two
        {"e\xcc\x81x", 2, "e\xcc\x81x"},        // a combining accent takes no column
        {"ab\xff\xfe", 10, "ab??"},             // no UTF-8: a mark of its own, one column
        {"\xe3\x83", 10, "??"},                 // a sequence cut short: each byte a mark
        {"全体", 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(FitToColumns(k.text, k.columns), k.fitted);
        EXPECT_LE(TextColumns(FitToColumns(k.text, k.columns)), k.columns);
    }
    EXPECT_EQ(TextColumns("ライト  全体 52%"), 16);
}

TEST(LiveText, TheLineAndItsTimeLeft) {
    EXPECT_EQ(TimeLeftText(0), "約5秒");
    EXPECT_EQ(TimeLeftText(5001), "約10秒");
    EXPECT_EQ(TimeLeftText(59000), "約1分00秒");
    EXPECT_EQ(TimeLeftText(61000), "約1分05秒");
    EXPECT_EQ(TimeLeftText(3 * 3600 * 1000), "約180分00秒");
    EXPECT_EQ(LiveLineText({"ライト", 45, 52, 61000}), "ライト  45%  全体 52%  残り 約1分05秒");
    EXPECT_EQ(LiveLineText({"ボーレート変更", -1, 3, 110000}), "ボーレート変更  全体 3%  残り 約1分50秒");
    EXPECT_EQ(LiveLineText({"Check PORT:3 19.2kbps", -1, -1, -1}), "Check PORT:3 19.2kbps");
    EXPECT_EQ(LiveStepName("ライト中...", "ライト"), "ライト");
    EXPECT_EQ(LiveStepName("ボーレート変更中...", ""), "ボーレート変更");
    EXPECT_EQ(LiveStepName("書き込み開始...", ""), "書き込み開始");
    EXPECT_EQ(LiveStepName("電源再投入", ""), "電源再投入");
}
