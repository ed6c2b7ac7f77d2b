// Time-outs, pauses and retry counts of the reader/writer command protocol.
#pragma once

#include <cstdint>

// How long a command waits for its reply.
constexpr uint32_t RwReplyTimeoutMs = 1000;
// The program-mode reply comes after the reader/writer has checked the guard
// code, so it gets longer.
constexpr uint32_t RwProgramModeTimeoutMs = 1500;

// After a restart command the reader/writer and the interface board need this
// long before they listen again; the interface board sends its acknowledgement
// only then.
constexpr uint32_t RwRestartPauseMs = 500;

// The operation mode that carries a new bit rate is sent once without looking
// at the result, then up to this many more times until it is accepted: a
// reader/writer that has just come up sometimes drops the first frame.
constexpr int RwModeSetRetries = 2;
