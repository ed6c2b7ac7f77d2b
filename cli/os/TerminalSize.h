// How many lines the terminal behind standard error shows (0: not a terminal
// or not known).
#pragma once

int TerminalRows();
