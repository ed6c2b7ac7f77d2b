// Time-outs, pauses and retry counts of the RX boot-mode protocol, as the
// microcontroller's boot program needs them.
#pragma once

#include <cstdint>

// Reply time-out of nearly every boot-mode command.
constexpr uint32_t BootReplyTimeoutMs = 1000;
// A memory read answers with up to a few hundred bytes after reading the flash.
constexpr uint32_t BootReadMemoryTimeoutMs = 3000;
// The device's CRC over the user area.
constexpr uint32_t BootCrcTimeoutMs = 1000;

// Bit-rate matching: the boot program needs a moment after its restart
// before it measures the 0x00 bytes, then one 0x00 per round until it has
// locked onto the host's rate and answers.
constexpr uint32_t BootMatchSettleMs = 100;
constexpr int BootMatchAttempts = 30;
constexpr uint32_t BootMatchIntervalMs = 50;

// After acknowledging a new bit rate the boot program switches its UART; the
// confirmation byte must not arrive before that.
constexpr uint32_t BootBitRateSwitchMs = 100;

// After a question that went unanswered: a late answer arrives within this
// and is dropped before the next command.
constexpr uint32_t BootLateAnswerPauseMs = 1000;
