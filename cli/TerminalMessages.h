// Message boxes on a terminal: the text goes to standard error and the
// program carries on, as after pressing OK.
#pragma once

#include "People.h"

#include <cstdio>

class TerminalMessages : public IMessageBoxes {
  public:
    explicit TerminalMessages(std::FILE* err = stderr);
    void ShowMessage(const std::string& text) override;

  private:
    std::FILE* err_;
};
