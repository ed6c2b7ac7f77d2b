// What a person sees of several updates at once besides their logs: one
// progress line per reader/writer on standard error (a terminal only), and
// the summary table at the end.
#pragma once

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

// The progress lines, redrawn in place below whatever was printed last.
// Everything else written to the same terminal must call Hide() first; the
// lines come back at the next Draw().
class ProgressBlock {
  public:
    explicit ProgressBlock(std::FILE* err = stderr);
    bool Active() const { return tty_; }
    void Resize(size_t count) { lines_.resize(count); }
    void Set(size_t index, const std::string& text);
    void Hide();
    void Draw();

  private:
    std::FILE* err_;
    bool tty_;
    std::vector<std::string> lines_;
    size_t shown_ = 0;
    bool dirty_ = false;
};
