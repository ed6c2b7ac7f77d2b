/*
 * Each line goes out with its line end in one ConsoleWrite and is then counted.
 */
#include "TerminalLogPane.h"

#include "ConsoleWrite.h"

TerminalLogPane::TerminalLogPane(std::FILE* out) : out_(out) {}

int TerminalLogPane::LineCount() const { return lines_; }

void TerminalLogPane::Clear() { lines_ = 0; }

void TerminalLogPane::Append(const std::string& line) {
    ConsoleWrite(out_, line + "\n");
    ++lines_;
}
