// Reading the microcontroller's user area out through the boot program's
// memory read (area 01), once the programming/erasure state has been entered:
// for a backup before an erase, a read-only run, and the read-back of what
// was written.
#pragma once

#include "FlashWrRXCont.h"

#include <cstddef>
#include <cstdint>

// The memory read's area byte for the user area.
constexpr uint8_t BootUserAreaReadArea = 0x01;
// Bytes one read asks for: four programming units. Its reply (code, four
// size bytes, the data, SUM: 1030 bytes) fits the 1280-byte reply buffer,
// and the line carries 2 % overhead instead of the 7 % of 256-byte reads.
constexpr uint32_t BootLargeReadSize = 1024;
// The programming unit, which every boot program reads; the reader falls back
// to it when the first large read of a run is not answered.
constexpr uint32_t BootSmallReadSize = 256;

// One memory read of `size` bytes (at most what the reply buffer holds) at
// `address` of the user area into out[0..size-1]: 1 when the reply carried
// exactly that many bytes with a right SUM. Debug lines only, through the
// reply readers.
int BootReadUserBytes(TFlashWrRXCont& c, uint32_t address, uint8_t* out, uint32_t size);

// Reads stretches of the user area in reads of ReadSize() bytes. The first
// read that fails at the large size is tried once more in 256-byte reads, and
// 256 bytes stay the size from then on (a boot program that takes only its
// programming unit); any later failure is final.
class TBootAreaReader {
  public:
    explicit TBootAreaReader(TFlashWrRXCont& c) : c_(c) {}

    // Reads MCU addresses address..address+count-1 into out. False at the
    // first read that fails, with `failedAt` the first address it asked for.
    bool Read(uint32_t address, uint8_t* out, size_t count, uint32_t& failedAt);
    uint32_t ReadSize() const { return size_; }

  private:
    TFlashWrRXCont& c_;
    uint32_t size_ = BootLargeReadSize;
    bool settled_ = false; // a read has succeeded, or the size has fallen back
};
