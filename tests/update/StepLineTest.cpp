/*
 * Checks the fixed-column text of a step's OK/NG line and the display width of half-width
 * characters.
 */
#include "FirmwareUpdate.h"

#include <gtest/gtest.h>

TEST(StepLine, PadsToFourteenColumnsCountingFullWidthAsTwo) {
    const struct {
        const char* name;
        bool ok;
        // ID照合 takes 2 + 4 = 6 columns, so 8 padding spaces precede the " : "; ボーレート変更 fills all
        // 14 and gets none.
        const char* line;
    } rows[] = {
        {"ボーレート変更", true, "ボーレート変更 : OK"},
        {"書込設定", true, "書込設定       : OK"},
        {"ID照合", false, "ID照合         : NG"},
        {"イレース", false, "イレース       : NG"},
        {"ライト", true, "ライト         : OK"},
        {"ベリファイ", false, "ベリファイ     : NG"},
        {"ボーレート復元", true, "ボーレート復元 : OK"},
        {"ABCDEFGHIJKLMNOPQ", true, "ABCDEFGHIJKLMNOPQ : OK"}, // longer names are not cut
    };
    for (const auto& r : rows) EXPECT_EQ(StepLine(r.name, r.ok), r.line);
    // Counting every non-ASCII character as two columns would give 6 here.
    EXPECT_EQ(DisplayColumns("ｱｲｳ"), 3); // half-width katakana
}
