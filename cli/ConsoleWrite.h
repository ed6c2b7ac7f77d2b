// Writing to standard output and standard error when their reader may have
// gone: a pipe closed by head or a pager quit early, a tee that died, a
// terminal or SSH session hung up, a full disk. The update must not depend
// on them: a stream whose write failed once is written no more (what it
// would have shown is lost; the update goes on, writes its record and ends
// with its own exit status).
//
// On a terminal the progress stays in a few live lines at its foot (one per
// reader/writer), drawn in place. Whatever is written through ConsoleWrite
// to that terminal, by standard output or by standard error, goes above
// them: the live lines are erased first and drawn again after it, so that no
// log line ever begins with a progress text. A pipe or a file never gets a
// live line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Writes `text` and flushes the stream. False when the stream had failed
// before or failed now (nothing more goes to it from then on).
bool ConsoleWrite(std::FILE* stream, std::string_view text);

// True once a write to `stream` failed.
bool ConsoleDropped(std::FILE* stream);

// Flushes standard output before something goes to standard error, so that
// the two keep their order on a shared terminal (nothing when it has failed).
void ConsoleFlushOut();

// The terminal the live lines can go to: standard error when it is one,
// else standard output when it is one and `outputFree` (with --json it
// carries the objects alone); null when neither is.
std::FILE* ConsoleLiveTerminal(bool outputFree);

// Shows `lines` as the live lines on `terminal`, in place of those shown
// before: each cut to one column less than the terminal's width (so that
// none wraps, however the terminal was resized), and no more of them than
// the terminal has rows less one (the last line then says how many are not
// shown). Nothing is written when they read as before.
void ConsoleLiveShow(std::FILE* terminal, const std::vector<std::string>& lines);

// Erases the live lines; they stay away until the next ConsoleLiveShow (a
// prompt waiting for Enter, the end of the run).
void ConsoleLiveHide();
