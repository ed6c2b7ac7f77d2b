// Exchanges with the RX boot program: the reply readers and the two simple
// exchange shapes every boot-mode command is built from. Each exchange
// empties the receive ring, sends its whole frame in one write and calls
// exactly one reader, so the first byte a reader sees is the first byte of
// the reply. All return 1 for success and 0 for failure.
#pragma once

#include "FlashWrRXCont.h"

#include <cstdint>
#include <span>

// 1 when at least `count` bytes are waiting, 0 when `timeout` ms pass first.
// Takes nothing from the ring.
int BootWaitBytes(TFlashWrRXCont& c, uint32_t timeout, int count);

// 1 when the next byte is `expected`. Any other byte opens an error reply:
// its error code is logged as a debug line "エラーコード: XX" and the result
// is 0; a time-out also gives 0, without a line.
int BootReadAck(TFlashWrRXCont& c, uint8_t expected, uint32_t timeout);

// The lock-bit status reply: 1 with the status byte, unless it is 0xF1, which
// opens an error reply (0 with the error code in `status`).
int BootReadStatusByte(TFlashWrRXCont& c, uint32_t timeout, uint8_t& status);

// Data reply: code, size n (one byte), n data bytes, SUM. 1 when the reply
// starts with `code` and its SUM is right; the whole reply goes into `buffer`
// from its first byte and `length` gets n + 3. A reply that would not fit
// into `buffer` fails without writing to it. A wrong first byte fails at
// once, leaving the bytes to the next command's flush.
int BootReadReply(TFlashWrRXCont& c, uint8_t code, uint32_t timeout, int& length, std::span<uint8_t> buffer);

// Long data reply: code, size n (four bytes), n data bytes, SUM, into
// ReplyBuffer; `length` gets n + 6. A reply longer than ReplyBuffer fails at
// once, and ReplyBuffer is never written past its end.
int BootReadLongReply(TFlashWrRXCont& c, uint8_t code, uint32_t timeout, int& length);

// Sends the single byte `command` and waits for the byte `expected`.
int BootSimpleCommand(TFlashWrRXCont& c, uint8_t command, uint8_t expected);

// Sends the single byte `command` and reads a data reply starting with `code`.
int BootInquiry(TFlashWrRXCont& c, uint8_t command, uint8_t code, std::span<uint8_t> buffer, int& length);

// Sends a whole frame after emptying the receive ring.
int BootSendFrame(TFlashWrRXCont& c, const std::vector<uint8_t>& frame, TraceMask mask = {});
