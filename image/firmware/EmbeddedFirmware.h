// The built-in firmware image (the "HexData1" resource): 262144
// bytes of user-area content for 0xFFFC0000..0xFFFFFFFF, in address order.
// By default the build generates a demo image; -DZK4_FIRMWARE_IMAGE=path
// embeds a real one. Pass it to LoadEmbeddedImage (ImageAccess.h).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t EmbeddedFirmwareExpectedSize = 262144;

const uint8_t* EmbeddedFirmwareData();
size_t EmbeddedFirmwareSize();
// True when the embedded image is the generated demo image.
bool EmbeddedFirmwareIsDemo();

// The demo image's ROM version text (nine characters at 0xFFFC0100).
inline constexpr const char* DemoFirmwareVersion = "DEMO-1.00";
inline constexpr uint32_t DemoFirmwareVersionAddress = 0xFFFC0100u;
