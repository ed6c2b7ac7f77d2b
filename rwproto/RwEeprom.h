// The reader/writer's EEPROM as the tool sees it: two images of 62 words,
// the factory image and the all-data image; the three EEPROM commands, the
// restore that brings the settings back after an initialisation, and the
// reference power.
#pragma once

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"
#include "RwFrames.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr int EepromImageWords = 62;
inline constexpr int EepromImageBytes = 2 * EepromImageWords;
inline constexpr uint8_t EepromImageStart = 1;
using EepromImage = std::array<uint8_t, EepromImageBytes>;

// The factory image is read as block 254 and written as block 255; the
// all-data image is read as block 255 and written in four blocks.
inline constexpr uint8_t FactoryReadBlock = 254;
inline constexpr uint8_t FactoryWriteBlock = 255;
inline constexpr uint8_t AllDataReadBlock = 255;

struct EepromPart {
    uint8_t block;
    int offset; // first byte of the image
    int words;
};
inline constexpr EepromPart AllDataParts[] = {{0, 0, 20}, {1, 40, 10}, {2, 60, 8}, {3, 76, 24}};

// Byte ranges (inclusive) that an initialisation renews in the factory
// image; the restore takes them over into both images.
struct ByteRange {
    int first;
    int last;
};
inline constexpr ByteRange RenewedRanges[] = {{50, 51}, {62, 63}, {78, 123}};
// Copies the renewed positions of `renewed` into `image`.
void TakeRenewedPositions(const EepromImage& renewed, EepromImage& image);

// The reference power: accepted range, the value that replaces one outside
// it, and where it is stored (one word, low byte first).
inline constexpr uint16_t PowerRefMin = 200;
inline constexpr uint16_t PowerRefMax = 300;
inline constexpr uint16_t PowerRefDefault = 250;
inline constexpr uint8_t PowerRefBlock = 255;
inline constexpr uint8_t PowerRefStart = 41;
uint16_t AcceptedPowerReference(uint16_t measured);

// Trace names of the block reads and writes.
const char* EepromReadTraceName(uint8_t block);
const char* EepromWriteTraceName(uint8_t block);

// --- controller operations

int InitEeprom(TFlashWrRXCont& c, bool scanMode);
// Reads `words` words from `block` at `start` into `buffer` (at least
// 2 * words bytes; a smaller buffer fails without sending). A reply that
// does not echo the read leaves the buffer untouched.
int ReadEepromBlock(TFlashWrRXCont& c, uint8_t block, uint8_t start, std::span<uint8_t> buffer, uint8_t words);
// Writes `words` words (2 * words bytes of `data`). More words than a frame
// carries (125), or too few bytes of data, fail without sending.
int WriteEepromBlock(TFlashWrRXCont& c, uint8_t block, uint8_t start, std::span<const uint8_t> data, uint8_t words);

// --- main-window routines

// Switches the transmitter on, reads the power values and stores the
// reference power.
int SetPowerReference(TMainWindowCore& w);
// Saves both images, initialises the EEPROM, writes the images back with the
// renewed positions and checks them by reading them back.
int RestoreEepromSettings(TMainWindowCore& w);
