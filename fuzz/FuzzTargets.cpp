/*
 * Holds the table through which the fuzzer entry, seed writer and replay test reach every target.
 */
#include "FuzzTargets.h"

const std::vector<FuzzTarget>& AllFuzzTargets() {
    // A name is also its corpus folder, so renaming one leaves its saved inputs behind.
    static const std::vector<FuzzTarget> targets = {
        {"image_file", FuzzImageFile, ImageFileSeeds},
        {"rw_replies", FuzzRwReplies, RwRepliesSeeds},
        {"boot_replies", FuzzBootReplies, BootRepliesSeeds},
        {"update_boot_steps", FuzzUpdateBootSteps, UpdateBootStepsSeeds},
        {"boot_decoders", FuzzBootDecoders, BootDecodersSeeds},
    };
    return targets;
}

const FuzzTarget* FindFuzzTarget(const std::string& name) {
    // By reference: the returned pointer must outlive the loop.
    for (const FuzzTarget& t : AllFuzzTargets())
        if (name == t.name) return &t;
    return nullptr;
}
