// Connection set-up with the RX boot program: bit-rate matching, device
// selection, clock mode (not on an RX231) and the new bit rate.
#pragma once

#include "FlashWrRXCont.h"

#include <cstdint>
#include <string>

// Sends 0x00 until the boot program has measured the port's rate and echoes
// 0x00, then 0x55, which it answers with 0xE6. Logs nothing.
int BootMatchBitRate(TFlashWrRXCont& c);

// The whole set-up from the controller's settings. The port must already be
// open at the rate the boot program is to measure; BPSspeed must be that rate.
int BootConnect(TFlashWrRXCont& c);

// The values the new bit rate selection sends: the bit rate in 100 bit/s (the
// remainder dropped) and the input clock in 0.01 MHz (the nearest step).
// Both are 16-bit fields: a value beyond them is sent as 65535, a negative or
// not-a-number one as 0, never wrapped into another value.
uint16_t BootBitRateValue(int32_t bitsPerSecond);
uint16_t BootFrequencyValue(float mhz);

// The "#,##0.00" form of a frequency in MHz ("13.56", "1,234.50"), for any
// float ("100,000,000,000,000,000.00" for 1e17; "NAN", "INF").
std::string BootFormatMHz(float mhz);
