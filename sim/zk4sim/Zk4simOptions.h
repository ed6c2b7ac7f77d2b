// zk4sim's command line: one table of options, each with its help text and
// what it sets, read into the set-up of the simulated devices and their line.
#pragma once

#include "SimBootConfig.h"
#include "SimReaderWriter.h"
#include "UnitLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Zk4simSetup {
    SimReaderWriterConfig rw;
    SimBootConfig boot;
    uint32_t baud = 19200;
    uint32_t userAreaSize = 0x40000; // bytes, ending at 0xFFFFFFFF
    std::optional<std::string> flashIn; // the user area to start with
    std::string flashOut;
    bool silent = false;
    bool refuseProgramMode = false;
    bool lineRate = false;
    bool keepRunning = false; // standard input's end does not end it
    uint32_t latencyMs = 0;
    // Line faults, counted in bytes heard from the tool (0: never).
    uint64_t vanishAfter = 0, silentAfter = 0, lateAfter = 0, garbleAfter = 0;
    uint32_t lateMs = 3500;
    // The fixture's line of units (one unit that stays, unless --units).
    UnitLineSetup line{.units = 1, .keepLast = true};
    // A name for the terminal (a symbolic link made at start, removed at
    // exit); with `unplug`, it goes while the fixture is empty, as the
    // adapter on a unit's cable goes with the unit.
    std::string link;
    bool unplug = false;
};

// Reads the arguments (the program's name first). Returns an empty text, or
// what is wrong with them; `--help` prints the help and `--version` the
// version, and each exits.
std::string ReadZk4simOptions(const std::vector<std::string>& arguments, Zk4simSetup& setup);
