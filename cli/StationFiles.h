// The files a station makes for each unit.
#pragma once

#include <ctime>
#include <string>

// A backup's name in `dir` that no file (nor link) has: the time, the port
// (its slashes and colons as underscores), the unit's number,
// "20270104-183601_dev_ttyUSB0_unit3.mot"; a name that is taken gets -2, -3, ...
std::string StationBackupName(const std::string& dir, const std::string& port, int unit, const std::tm& local);
