/*
 * Asks the system for the visible rows of the terminal on standard error, and gives 0 when the
 * query fails.
 */
#include "TerminalSize.h"

#ifdef _WIN32
#include <windows.h>
int TerminalRows() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}
#else
#include <sys/ioctl.h>
#include <unistd.h>
int TerminalRows() {
    winsize w{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) != 0) return 0;
    return w.ws_row;
}
#endif
