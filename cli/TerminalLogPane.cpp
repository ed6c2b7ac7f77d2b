#include "TerminalLogPane.h"

TerminalLogPane::TerminalLogPane(std::FILE* out) : out_(out) {}

int TerminalLogPane::LineCount() const { return lines_; }

void TerminalLogPane::Clear() { lines_ = 0; }

void TerminalLogPane::Append(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    ++lines_;
}
