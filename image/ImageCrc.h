// The image CRC, CRC-16/X-25 (reflected polynomial 0x8408, initial
// register 0xFFFF, final XOR 0xFFFF; check value 0x906E over "123456789").
#pragma once

#include <cstddef>
#include <cstdint>

class TFlashWrRXCont;

// The raw table-driven register over `count` bytes, starting from
// `reg`; a count of 0 returns `reg` (0xFFFF by default). Not complemented.
uint16_t CalcCrc16(const uint8_t* data, size_t count, uint16_t reg = 0xFFFF);

// The complemented CRC over MCU addresses ImageStart..CrcEnd in ascending
// order (low 16 bits carry the CRC, the upper 16 bits are 0). Addresses that
// lie outside ImageBuffer count as erased flash (0xFF); the buffer is never
// read past its end (ROM sizes whose range is longer than the
// buffer).
uint32_t ImageCrc(TFlashWrRXCont& c);

// The CRC (complemented, as ImageCrc) of MCU addresses first..last as a
// device will hold them after an update that erased all of them and then
// programmed the image: the image's bytes from ImageStart on, erased flash
// (0xFF) below ImageStart, where the ROM size's range programs nothing. This
// is the CRC to compare with a device's CRC over that range; with first =
// ImageStart and last = CrcEnd it is ImageCrc.
uint16_t ImageCrcAsProgrammed(const TFlashWrRXCont& c, uint32_t first, uint32_t last);
