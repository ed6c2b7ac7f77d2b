// What a person sees of several updates at once besides their logs: one
// live line per reader/writer on the terminal, and the summary table at the
// end.
#pragma once

#include "LiveText.h"

#include <cstdio>
#include <string>
#include <vector>

// One row of the summary table.
struct BatchRow {
    std::string port;
    std::string model;
    std::string romBefore;
    std::string romAfter;
    std::string result; // "OK", "NG (イレース)", "not found", ...
    double seconds = 0;
};

// The rows under a header, columns padded to their widest cell (a
// full-width character counts two columns), one line each.
std::vector<std::string> SummaryTable(const std::vector<BatchRow>& rows);

// What a reader/writer's live line shows among several: its port, then its
// progress as a single run's line shows it ("COM3  ライト  45%  全体 52%  残り
// 約1分05秒"), or its result once it has ended.
std::string PortLiveLine(const std::string& port, const TLiveProgress& progress);

// Live lines, one per reader/writer (or per station), redrawn in place below
// whatever was printed last, on the terminal (ConsoleLiveTerminal): each line
// is set by its index, and Draw() shows what changed. Whatever else goes to
// the same terminal through ConsoleWrite goes above the lines, which come
// back at once. Nothing on a pipe or a file.
class ProgressBlock {
  public:
    // `outputFree`: standard output may carry the lines when standard error
    // is no terminal (not with --json).
    explicit ProgressBlock(bool outputFree = true);
    bool Active() const { return terminal_ != nullptr; }
    void Resize(size_t count) { lines_.resize(count); }
    void Set(size_t index, const std::string& text);
    // Takes the lines off the terminal until the next Draw() (a prompt that
    // waits for Enter, the summary at the end).
    void Hide();
    void Draw();

  private:
    std::FILE* terminal_;
    std::vector<std::string> lines_;
    bool dirty_ = true;
};
