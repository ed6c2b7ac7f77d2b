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

// What an update's erase clears, what its CRC check covers, and the
// commands the erase sends.
struct TBootWritePlan {
    // What the device's CRC covers. The CRC a run expects is the CRC of this
    // range as the device will hold it (ImageCrcAsProgrammed).
    TBootRange crc;
    // What the erase clears; none when it clears nothing.
    std::optional<TBootRange> erase;
    // RX630/RX63T: the block numbers the erase sends, in this order.
    std::vector<uint8_t> blocks;
    // RX231: how many 2 KB blocks it erases by address, from 0xFFFFB800 down.
    uint32_t addressBlocks = 0;
    // The erase reaches below where the ROM size's range alone would begin it.
    bool widened = false;
};

// The plan that the ROM size alone gives, without asking the device: on an
// RX231 the 2 KB blocks from the start of the ROM size's range up to the
// kept top, on the RX630 and RX63T blocks 4 to 29 (0xFFFC0000-0xFFFFBFFF on
// the 256 KB parts) whatever the ROM size; the CRC over ImageStart..CrcEnd.
// Right only where the device's user area is the ROM size's range; an update
// takes its plan from the device (BootCheckAreaFit).
TBootWritePlan BootRomSizePlan(const TFlashWrRXCont& c);
// What the ROM size plan's erase clears.
std::optional<TBootRange> BootEraseRange(const TFlashWrRXCont& c);

// What a run touches besides the boot program's own state.
struct TBootRunPlan {
    bool writes = true; // erases, then programs the image's units that hold data
    // Reads out before anything is erased: with `writes`, everything the
    // erase will clear (a backup); without, ImageStart..CrcEnd (a read-only run).
    bool reads = false;
};

// Asks the boot program for its user area (and an RX630 or RX63T for its
// erase blocks) and decides the run's plan: the device's CRC covers its
// user area from its first address up to CrcEnd, and every byte of that
// range is erased by the run or programmed by it, so the CRC the run
// expects is known. Then checks the run against the device. Every refusal
// is a forced line naming the ranges, followed by the line that nothing was
// erased; a failed user area inquiry is a debug line, as the other failures
// of the connection set-up. 1 when the run fits. `areas`, when given, gets
// the user area the device named (empty when it named none); `write`, for a
// run that writes, gets its plan.
int BootCheckAreaFit(TFlashWrRXCont& c, const TBootRunPlan& plan, std::vector<TBootRange>* areas = nullptr,
                     TBootWritePlan* write = nullptr);

// "FFFC0000-FFFFFFFF"; several ranges joined with "、".
std::string BootRangeText(const TBootRange& range);
std::string BootRangesText(const std::vector<TBootRange>& ranges);
