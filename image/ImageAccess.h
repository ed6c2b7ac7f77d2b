// The firmware image by MCU address: reading and writing it, loading the
// embedded image into the controller's buffer, and finding data that the
// ROM size's range leaves out.
//
// ImageBuffer always ends at MCU address 0xFFFFFFFF (the top of the user
// area, where every range of the ROM-size table ends): offset k holds MCU
// address 0x100000000 - size + k. At start-up that is ImageStart + k. A later
// change of the ROM size moves ImageStart but not the image: its bytes stay
// at the addresses they were built for, and the buffer grows downwards when
// something is written below its first address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TFlashWrRXCont;

// The addresses the embedded image ("HexData1") was built for:
// 0xFFFC0000..0xFFFFFFFF, 262144 bytes.
inline constexpr uint32_t BuiltInImageStart = 0xFFFC0000u;

// MCU address of ImageBuffer's offset 0 (0x100000000 for an empty buffer).
uint64_t ImageBufferStart(const TFlashWrRXCont& c);

// Copies the image bytes of MCU addresses address..address+count-1 into
// out[0..count-1]. Every address outside the buffer (below its first address
// or past 0xFFFFFFFF) reads as 0xFF, erased flash. Never reads past the
// buffer, so a ROM size whose range is longer than the buffer is safe.
void ReadImageBytes(const TFlashWrRXCont& c, uint32_t address, uint8_t* out, size_t count);

// Writes data[0..count-1] at MCU addresses address..; the buffer grows
// downwards (erased) when address lies below its first address. Bytes that
// would lie past 0xFFFFFFFF have no address and are dropped.
void WriteImageBytes(TFlashWrRXCont& c, uint32_t address, const uint8_t* data, size_t count);

// LoadEmbeddedImage: the whole buffer becomes erased flash, then `size`
// bytes go to MCU addresses BuiltInImageStart.. (so a shorter image leaves
// the rest erased), whatever the ROM size is; sets ImageLoaded, and
// ImageIsDemo to `demo` (the generated demo image rather than firmware).
void LoadEmbeddedImage(TFlashWrRXCont& c, const uint8_t* data, size_t size, bool demo = false);

// Bytes of the image that are not erased (0xFF) and lie below ImageStart:
// data the ROM size's range leaves out, which an update could not write.
struct TImageOutside {
    bool any = false;
    uint32_t first = 0; // lowest such address
    uint32_t last = 0;  // highest such address
};
TImageOutside ImageDataOutsideRange(const TFlashWrRXCont& c);

// The log line that refuses an update whose image has data outside the
// range (empty when there is none).
std::string ImageOutsideRangeLine(const TFlashWrRXCont& c);

// The log line shown before an update that would write the built-in demo
// image: it is no firmware for a real reader/writer.
inline constexpr const char* DemoImageLine =
    "内蔵のROMデータはデモ用イメージです（実機用のファームウェアではありません）";
