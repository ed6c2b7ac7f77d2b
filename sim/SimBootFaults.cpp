/*
 * Decides when a configured fault hits and what it does to an answer or to the bytes read. The
 * counters live in the SimBootConfig held by reference, so Take uses up the caller's
 * configuration. A late or garbling fault works in three steps: Strike stores it, the answers then
 * pick it up through LateUs and Mangle, and FrameDone clears it before the next frame.
 */
#include "SimBootFaults.h"
#include "SimBootLayout.h"

#include <algorithm>

using namespace simboot;

std::optional<SimBootFault> SimBootFaults::Take(uint8_t command) {
    // A count of zero is used up, while a negative one passes here and is not counted down below,
    // so it strikes without end.
    if (!config_.fault || config_.fault->command != command || config_.fault->times == 0) return std::nullopt;
    SimBootFault& f = *config_.fault;
    // Matching frames are let through first: with after 2 and times 1, the first two pass, the
    // third is hit and the fourth passes again.
    if (f.after > 0) {
        --f.after;
        return std::nullopt;
    }
    if (f.times > 0) --f.times;
    return f;
}

uint8_t SimBootFaults::RefusalCode(uint8_t command) {
    switch (command) {
    case 0x10: return ErrDeviceCode;
    case 0x11: return ErrClockMode;
    case 0x3F: return ErrBitRate;
    case 0x60: return ErrIdCode;
    case 0x58:
    case 0x59: return ErrErase;
    case 0x50: return ErrWrite;
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x48: return ErrSelection;
    default: return ErrCommand;
    }
}

void SimBootFaults::Strike(const SimBootFault& fault) {
    if (fault.kind == SimBootFaultKind::Late) lateUs_ = fault.lateUs;
    if (fault.kind == SimBootFaultKind::Garble) garbleIndex_ = fault.index;
}

void SimBootFaults::FrameDone() {
    lateUs_ = 0;
    garbleIndex_.reset();
}

void SimBootFaults::Mangle(std::vector<uint8_t>& answer, uint8_t command) const {
    if (answer.empty()) return;
    // An index past the end falls on the last byte, so a one-byte acknowledgement can be garbled
    // too.
    if (config_.garble && config_.garble->command == command)
        answer[std::min(config_.garble->index, answer.size() - 1)] ^= 0x55;
    if (garbleIndex_) answer[std::min(*garbleIndex_, answer.size() - 1)] ^= 0x55;
}

bool SimBootFaults::RefusesProgram(uint32_t address) const {
    // Dividing by the unit size compares whole units, so the configured address may be any byte of
    // the 256.
    return config_.refuseProgramAddress && *config_.refuseProgramAddress / Unit == address / Unit;
}

void SimBootFaults::CorruptRead(std::vector<uint8_t>& bytes, uint32_t address) const {
    if (Covers(config_.corruptReadAddress, address, bytes.size())) bytes[*config_.corruptReadAddress - address] ^= 0x10;
}
