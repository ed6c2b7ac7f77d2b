// The erase block inquiry (0x26) of the RX630 and RX63T boot programs: the
// device's own table of its erase blocks, in the order of the numbers the
// erase by block number takes (block 0 first). The larger parts have more
// blocks than the 256 KB ones, and only this table says which number clears
// which addresses.
#pragma once

#include "BootAreaFit.h"
#include "FlashWrRXCont.h"

#include <cstdint>
#include <vector>

// The blocks a reply names: 36, its size (one byte, or two bytes on a device
// whose table outgrows one), the block count, first and last address of each
// block, SUM. Empty when the reply is not whole, its SUM or its count is
// wrong, or a block ends before it starts. (Which size form a reply has is
// plain from its first size byte: a one-byte size is at least 9, one block,
// while the high byte of a two-byte size is at most 7, 255 blocks.)
std::vector<TBootRange> BootEraseBlocksOf(const uint8_t* reply, size_t length);

// Sends 26 and reads the answer into `blocks`. 1 when the device named its
// blocks; 0 after an error reply, a time-out or a damaged answer (a debug
// line of the error code, as the other readers).
int BootEraseBlockInquiry(TFlashWrRXCont& c, std::vector<TBootRange>& blocks);
