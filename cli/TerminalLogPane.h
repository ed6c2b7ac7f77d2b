// The log pane on a terminal: every line goes to standard output as soon as
// it is added (UTF-8, one line each).
#pragma once

#include "People.h"

#include <cstdio>

class TerminalLogPane : public ILogPane {
  public:
    explicit TerminalLogPane(std::FILE* out = stdout);

    int LineCount() const override;
    // A terminal keeps what it has printed; clearing only restarts the count
    // that the 1000-line rule looks at.
    void Clear() override;
    void Append(const std::string& line) override;

  private:
    std::FILE* out_;
    int lines_ = 0;
};
