// Reader/writer and interface-board commands: identification, restarts,
// program mode, bit rate and module configuration. Operations of the
// programming controller, written as functions over it. Each returns 1 when
// it succeeded and 0 when not, and never throws.
#pragma once

#include "FlashWrRXCont.h"
#include "ProgSettings.h"
#include "RwFrames.h"

#include <cstdint>
#include <span>
#include <string>

// The model the tool supports: the name followed by three blanks.
inline constexpr const char* SupportedModelName = "M515V7   ";
// A model name that ends early (a zero byte) must still carry at least the
// model proper ("M515V7"), or an empty name would pass.
inline constexpr size_t SupportedModelMinLength = 6;

// --- the exchange

// Traces the command (its name and its frame in hexadecimal, with `mask`
// hidden) when the transmit trace is on, then sends it after a flush.
void SendRwFrame(TFlashWrRXCont& c, const char* traceName, const RwBytes& frame, bool forceHex = false,
                 TraceMask mask = {});
// Takes `count` reply bytes from the receive ring (the caller has seen them arrive).
RwBytes TakeReply(TFlashWrRXCont& c, int count);
// Waits up to 1000 ms for `n` reply bytes, takes three and tells whether the
// third is "0". Leaves ReplyReceived alone.
bool AwaitAck(TFlashWrRXCont& c, int n);

// --- identification, restarts, program mode

int RestartReaderWriter(TFlashWrRXCont& c);
int RestartIfBoard(TFlashWrRXCont& c);
// Fill c.RomVersion; with `show`, log it.
int ReadRomVersion(TFlashWrRXCont& c, bool show);
int ReadIfRomVersion(TFlashWrRXCont& c, bool show);
// Fills c.ModelName; with `show`, logs it.
int ReadModelName(TFlashWrRXCont& c, bool show);
// Whether the model name was read and is the supported model.
int CheckModel(TFlashWrRXCont& c, bool show);
// Sends the program-mode command with the deployment's guard code. Returns 1
// whatever the reader/writer answered (the outcome is in the log and in
// ReplyReceived); 0 only when no valid guard code is configured, in which
// case nothing is sent. `refused`, when given, tells whether a reply came
// that did not accept the command (a wrong guard code, as a rule).
int EnterProgramMode(TFlashWrRXCont& c, bool* refused = nullptr);

// The reader/writer's two-bit code of a bit rate, in the top bits of the
// operation-mode flags (19200 0x00, 9600 0x40, 38400 0x80, 115200 0xC0,
// anything else 0x00).
uint8_t ReaderWriterRateBits(int32_t bitsPerSecond);
// Puts the rate code into modes.OpModeFlags, sends the operation mode (at
// least twice) and restarts the reader/writer when it was accepted.
int ChangeReaderWriterBitRate(TFlashWrRXCont& c, TOpModes& modes, int32_t bitsPerSecond);

// --- module configuration

int SetEspSysMode(TFlashWrRXCont& c);
// code1 and code2 must be below 16; otherwise nothing is sent and 0 returned.
int SetEspUart(TFlashWrRXCont& c, uint8_t code1, uint8_t code2, uint8_t param);
int ReadOperationMode(TFlashWrRXCont& c, uint8_t& mode1, uint8_t& mode2, uint8_t& flags);
int SetOperationMode(TFlashWrRXCont& c, uint8_t mode1, uint8_t mode2, bool option, uint16_t word, uint8_t flags);
int SetTransmitter(TFlashWrRXCont& c, uint8_t value);
// Sends `command` with `data` and waits for `length` reply bytes (header and
// trailer included). When accepted, `reply` receives the reply bytes after
// the first three and `length` is decreased by 3. Data longer than a frame
// carries, or a length below 3, fails without sending.
int PassThroughCommand(TFlashWrRXCont& c, uint8_t command, std::span<const uint8_t> data, RwBytes& reply, int& length);
