// The step lines of an update's log: each step's name padded to one column,
// then its OK or NG.
#pragma once

#include <string>

// The step line of the log: the name padded with blanks to 14 columns (a
// full-width character counts two), then " : OK" or " : NG".
std::string StepLine(const std::string& name, bool ok);
// Display columns of a UTF-8 text: ASCII and half-width katakana one each,
// everything else two.
int DisplayColumns(const std::string& utf8);
