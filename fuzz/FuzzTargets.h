// The fuzz targets: each is one function over one input, run by libFuzzer
// (fuzz_<name>), by the replay test over the saved inputs, and each can make
// its seed inputs from the simulated devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using FuzzInput = std::vector<uint8_t>;
using FuzzSeeds = std::vector<std::pair<std::string, FuzzInput>>; // file name, content

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    FuzzSeeds (*seeds)();
};

const std::vector<FuzzTarget>& AllFuzzTargets();
const FuzzTarget* FindFuzzTarget(const std::string& name);

// The targets.
int FuzzImageFile(const uint8_t* data, size_t size);
FuzzSeeds ImageFileSeeds();
int FuzzRwReplies(const uint8_t* data, size_t size);
FuzzSeeds RwRepliesSeeds();
int FuzzBootReplies(const uint8_t* data, size_t size);
FuzzSeeds BootRepliesSeeds();
int FuzzUpdateBootSteps(const uint8_t* data, size_t size);
FuzzSeeds UpdateBootStepsSeeds();
int FuzzBootDecoders(const uint8_t* data, size_t size);
FuzzSeeds BootDecodersSeeds();
