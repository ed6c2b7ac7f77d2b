// Reading the firmware image by MCU address, and loading the
// embedded image into the controller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

class TFlashWrRXCont;

// Copies the image bytes of MCU addresses address..address+count-1 into
// out[0..count-1]. Offset k of ImageBuffer holds MCU address ImageStart + k;
// every address outside the buffer (below ImageStart, past the buffer's end,
// or past 0xFFFFFFFF) reads as 0xFF, erased flash. Never reads past the
// buffer, so a ROM size whose range is longer than the buffer is safe.
void ReadImageBytes(const TFlashWrRXCont& c, uint32_t address, uint8_t* out, size_t count);

// LoadEmbeddedImage: writes `size` bytes at buffer offset 0 (the
// position ResetImageBuffer leaves) and sets ImageLoaded. A shorter image
// leaves the rest of the buffer as it is (0xFF after the reset); a longer one
// lengthens the buffer.
void LoadEmbeddedImage(TFlashWrRXCont& c, const uint8_t* data, size_t size);
