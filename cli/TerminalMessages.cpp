#include "TerminalMessages.h"

TerminalMessages::TerminalMessages(std::FILE* err) : err_(err) {}

void TerminalMessages::ShowMessage(const std::string& text) {
    std::fflush(stdout); // keep the order of log lines and messages on a shared terminal
    std::fwrite(text.data(), 1, text.size(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}
