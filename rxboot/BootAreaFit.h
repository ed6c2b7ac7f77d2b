// Before anything is erased: does every address a run will erase, program or
// read lie in the microcontroller's user area? The boot program says where
// its user area lies (the user area inquiry, 0x25), which it answers in its
// inquiry/selection state: after the new bit rate and before the transition
// to the programming/erasure state, where it takes no inquiry any more. A
// ROM size whose range the device does not hold would otherwise be found out
// only by the erase, block by block, after the device's own area had been
// erased.
#pragma once

#include "FlashWrRXCont.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TBootRange {
    uint32_t first = 0;
    uint32_t last = 0;
    bool operator==(const TBootRange&) const = default;
};

// The areas a user area inquiry reply names (35, size, count, then first and
// last address of each area, SUM); empty when the reply names none, or when
// its count promises more areas than it carries or an area ends before it
// starts.
std::vector<TBootRange> BootUserAreasOf(const uint8_t* reply, int length);

// What the erase of an update clears: on an RX231 the 2 KB blocks from the
// start of the ROM size's range up to the kept top; on the RX630 and RX63T
// blocks 4 to 29 whatever the ROM size. None when it clears nothing.
std::optional<TBootRange> BootEraseRange(const TFlashWrRXCont& c);

// What a run touches besides the boot program's own state.
struct TBootRunPlan {
    bool writes = true; // erases, then programs the image's units that hold data
    bool reads = false; // reads readFrom..CrcEnd out (a backup or a read-only run)
    std::optional<uint32_t> readFrom = std::nullopt; // the first address read; ImageStart when not given
};

// Asks the boot program for its user area and checks the run against it.
// Every refusal is a forced line naming both ranges, followed by the line
// that nothing was erased; a failed inquiry is a debug line, as the other
// failures of the connection set-up. 1 when the run fits. `areas`, when
// given, gets the user area the device named (empty when it named none).
int BootCheckAreaFit(TFlashWrRXCont& c, const TBootRunPlan& plan, std::vector<TBootRange>* areas = nullptr);

// "FFFC0000-FFFFFFFF"; several ranges joined with "、".
std::string BootRangeText(const TBootRange& range);
std::string BootRangesText(const std::vector<TBootRange>& ranges);
