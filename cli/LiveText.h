// The text of a live progress line and its width on a terminal: how many
// columns a character takes there (two for Japanese), a line cut to the
// terminal's width so that it never wraps, and the line itself:
//
//   ライト  45%  全体 52%  残り 約1分05秒
#pragma once

#include <cstdint>
#include <string>

// Columns a character takes on a terminal: 2 for the wide East Asian ones
// (kana, kanji, full-width forms), 0 for combining marks, 1 otherwise. The
// characters whose width depends on the terminal (ambiguous width: ×, …,
// ○) count 2, so that a cut line is never wider than the terminal.
int CharColumns(char32_t cp);

// Columns of UTF-8 text by CharColumns (a byte that is no UTF-8 counts 1).
int TextColumns(const std::string& utf8);

// `utf8` as one line of at most `columns` columns: control characters
// (line breaks, escapes) become blanks, and what does not fit is cut off
// at a character's boundary.
std::string FitToColumns(const std::string& utf8, int columns);

// What a live line shows.
struct TLiveProgress {
    std::string step;      // the step under way
    int stepPercent = -1;  // its own gauge; -1: it has none
    int wholePercent = -1; // the whole update's; -1: not known (before the update)
    int64_t msLeft = -1;   // about how long is left; -1: not known
};

// "約1分05秒", "約40秒": the time left, rounded up to five seconds.
std::string TimeLeftText(int64_t ms);

// "ライト  45%  全体 52%  残り 約1分05秒"; the parts not known are left out.
std::string LiveLineText(const TLiveProgress& p);

// The step as a live line names it: the progress display's title when it
// has one ("ライト"), else its step text without the trailing "中..."
// ("ボーレート変更中..." is "ボーレート変更").
std::string LiveStepName(const std::string& label1, const std::string& title);
