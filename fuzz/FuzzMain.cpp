// The libFuzzer entry of one target, chosen when it is built.
#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzTarget* target = [] {
        const FuzzTarget* t = FindFuzzTarget(ZK4_FUZZ_TARGET_NAME);
        if (!t) {
            std::fprintf(stderr, "no fuzz target %s\n", ZK4_FUZZ_TARGET_NAME);
            std::abort();
        }
        return t;
    }();
    return target->run(data, size);
}
