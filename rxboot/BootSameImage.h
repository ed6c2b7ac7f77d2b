// Is the firmware in the microcontroller already the image? Read-only
// questions to the boot program in the programming/erasure state, so that an
// update can leave flash that already holds the image untouched.
//
// The device's CRC (0x9F, the command the check after programming uses) is a
// CRC-16 over its user area up to 0xFFFFBFFF: alone it would take one pair of
// different firmwares in 65536 for the same. The user area sum check (0x4B,
// a 32-bit sum of every byte of the user area) is a second, independent
// check: its expected value is the sum of the image below the kept top plus
// the sum of the top 16 KB, which an update leaves alone and which is read out
// of the device for it. Both must agree before anything is called the same.
// A different firmware passes both only when its differences keep the CRC
// (every change within 16 neighbouring bits, and every change of an odd
// number of bits, is caught; of other changes one in 65536 slips through)
// and also add up to nothing in the sum (a change by which bytes only grow,
// or only shrink, never does). Any other answer, or none, means the normal
// update runs: the questions only save time.
//
// Both cover the device's user area from its first address, whatever the ROM
// size says, and so does an update: its erase clears the whole CRC range
// (TBootWritePlan) before the image is programmed. So the expected answers
// are those of the device after the update: the image from ImageStart up to
// CrcEnd, erased flash below ImageStart down to the area's first address,
// and (for the sum) the kept top as the device holds it. They are compared
// where the device has one user area, the one the plan's CRC range lies in.
#pragma once

#include "BootAreaFit.h"
#include "FlashWrRXCont.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TSameImage {
    Same,          // the device's CRC and its user-area sum both equal the image's
    Differs,       // the CRC or the sum differs: the device holds other firmware
    NotComparable, // the device's user area is not the one area of the plan: the answers cover other bytes
    NoAnswer,      // a question was refused, not answered in time, or answered garbled
};

// True when the device's answers cover exactly the bytes an update leaves:
// one user area, from the first address of the plan's CRC range to
// 0xFFFFFFFF.
bool SameImageComparable(const TFlashWrRXCont& c, const std::vector<TBootRange>& areas, const TBootWritePlan& plan);

// The user area sum of a device whose flash holds, from `first` up to CrcEnd,
// erased flash below ImageStart and the image from there, and `top` (count
// bytes) from the kept top on. Without `first`: from ImageStart.
uint32_t ExpectedUserAreaSum(const TFlashWrRXCont& c, uint32_t first, const uint8_t* top, size_t count);
uint32_t ExpectedUserAreaSum(const TFlashWrRXCont& c, const uint8_t* top, size_t count);

// Asks the questions: the CRC first (a different firmware costs one short
// exchange), then the kept top's memory reads (the gauge and the address box
// follow them) and the sum check. `areas` is what the user area inquiry
// answered, `plan` what the update would erase. Logs one forced line saying
// what was found. After a question that went unanswered it pauses long
// enough for a late answer to arrive and be dropped, so that none meets the
// commands of the update that follows.
TSameImage BootCheckSameImage(TFlashWrRXCont& c, const std::vector<TBootRange>& areas, const TBootWritePlan& plan);
