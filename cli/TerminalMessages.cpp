#include "TerminalMessages.h"

#include "ConsoleWrite.h"

TerminalMessages::TerminalMessages(std::FILE* err) : err_(err) {}

void TerminalMessages::ShowMessage(const std::string& text) {
    ConsoleFlushOut(); // keep the order of log lines and messages on a shared terminal
    ConsoleWrite(err_, text + "\n");
}
