/*
 * Decodes the UTF-8 of a step name by hand to count its display columns, then pads by that count
 * so that the results line up in the log.
 */
#include "StepLine.h"

#include <cstdint>

int DisplayColumns(const std::string& s) {
    int cols = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b >> 5) == 0x6) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b >> 4) == 0xE) {
            cp = b & 0x0F;
            len = 3;
        } else {
            cp = b & 0x07;
            len = 4;
        }
        // The check on i + k keeps a sequence cut off at the end of the text from being read past
        // it.
        for (size_t k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        const bool halfWidth = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
        cols += halfWidth ? 1 : 2;
    }
    return cols;
}

std::string StepLine(const std::string& name, bool ok) {
    std::string line = name;
    // "ライト" counts 6 and gets 8 blanks; a name of 14 columns or more gets none.
    for (int cols = DisplayColumns(name); cols < 14; ++cols) line += ' ';
    return line + (ok ? " : OK" : " : NG");
}
