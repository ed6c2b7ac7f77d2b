#include "ImageFile.h"

#include "ImageCrc.h"

#include "FlashWrRXCont.h"
#include "MainWindowCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Lines are UTF-8; the legacy tool counted field positions in characters of
// its Unicode strings, so a line is decoded to code points first. A byte
// that is not part of a valid UTF-8 sequence counts as one character.
std::u32string ToCodePoints(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        bool ok = extra > 0;
        if (ok) {
            for (int k = 1; k <= extra; ++k) {
                if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

template <class Ch> uint32_t HexValueOf(std::basic_string_view<Ch> text) {
    uint32_t v = 0;
    for (const Ch ch : text) {
        uint32_t d = 0;
        if (ch >= Ch('0') && ch <= Ch('9'))
            d = uint32_t(ch - Ch('0'));
        else if (ch >= Ch('a') && ch <= Ch('f'))
            d = uint32_t(ch - Ch('a')) + 10;
        else if (ch >= Ch('A') && ch <= Ch('F'))
            d = uint32_t(ch - Ch('A')) + 10;
        v = (v << 4) | d;
    }
    return v;
}

// The field of `length` characters from character `from` (counted from 1);
// the part beyond the end of a short line is missing, so it reads as 0.
uint32_t Field(const std::u32string& line, size_t from, size_t length) {
    if (from - 1 >= line.size()) return 0;
    return HexValueOf(std::u32string_view(line).substr(from - 1, length));
}

uint8_t Byte(const std::u32string& line, size_t from) { return uint8_t(Field(line, from, 2)); }

enum class Placement { Written, Skipped, OutOfRange };

// Puts one record into the buffer; shared by the S-record and HEX parsers.
Placement PlaceRecord(TFlashWrRXCont& c, uint32_t address, const uint8_t* data, size_t n, uint64_t& loaded) {
    if (c.ImageStart <= address && address <= c.ImageEnd) {
        const size_t offset = size_t(address - c.ImageStart);
        // A record reaching past the end lengthens the buffer; the gap stays erased.
        if (offset + n > c.ImageBuffer.size()) c.ImageBuffer.resize(offset + n, 0xFF);
        std::copy(data, data + n, c.ImageBuffer.begin() + std::ptrdiff_t(offset));
        loaded += n;
        return Placement::Written;
    }
    if ((address & 0xFFF00u) == 0xFFF00u) return Placement::Skipped;
    return Placement::OutOfRange;
}

void ShowOutOfRange(TFlashWrRXCont& c) {
    if (c.Messages) c.Messages->ShowMessage(OutOfRangeMessage);
}

void LogCompletion(TFlashWrRXCont& c, uint64_t loaded) {
    if (loaded != 0) c.AddTrace(std::string(LoadCompleteText) + "[" + std::to_string(loaded) + "Bytes]", false);
}

std::string CannotOpen(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + path + "\". " + reason;
}

std::string UpperExtension(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    std::string ext = path.substr(dot);
    for (char& ch : ext)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return ext;
}

} // namespace

uint32_t HexValue(std::string_view text) { return HexValueOf(text); }

bool ParseMotLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
    bool result = true;
    uint64_t loaded = 0;
    uint8_t data[256];
    for (const std::string& text : lines) {
        // Only S2 and S3 (upper-case S) are data records we use; S0, S1,
        // S5, S7-S9 and anything else are passed over.
        if (text.size() < 2 || text[0] != 'S' || (text[1] != '2' && text[1] != '3')) continue;
        const std::u32string line = ToCodePoints(text);
        const size_t addressBytes = text[1] == '3' ? 4 : 3;
        const int count = Byte(line, 3);
        const int n = count - int(addressBytes) - 1;
        if (n < 0) {
            // A byte count smaller than the address and checksum fields: a
            // broken record, treated as a checksum error.
            result = false;
            continue;
        }
        uint8_t sum = uint8_t(count);
        uint32_t address = 0;
        size_t pos = 5;
        for (size_t k = 0; k < addressBytes; ++k, pos += 2) {
            const uint8_t b = Byte(line, pos);
            sum = uint8_t(sum + b);
            address = (address << 8) | b;
        }
        for (int k = 0; k < n; ++k, pos += 2) {
            data[k] = Byte(line, pos);
            sum = uint8_t(sum + data[k]);
        }
        sum = uint8_t(sum + Byte(line, pos) + 1);
        if (sum != 0) {
            result = false;
            continue;
        }
        if (PlaceRecord(c, address, data, size_t(n), loaded) == Placement::OutOfRange) {
            result = false;
            ShowOutOfRange(c);
            break;
        }
    }
    if (!result) {
        std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
        c.ImageLoaded = false;
    } else {
        LogCompletion(c, loaded);
    }
    return result;
}

bool ParseHexLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    // Records are written over the buffer's current content (no clearing).
    bool result = true;
    uint64_t loaded = 0;
    uint32_t segmentBase = 0;
    uint8_t data[128];
    for (const std::string& text : lines) {
        // The first character (normally ':') is not examined.
        const std::u32string line = ToCodePoints(text);
        const uint32_t count = Byte(line, 2);
        const uint32_t offset = Field(line, 4, 4);
        const uint32_t type = Byte(line, 8);
        uint8_t sum = uint8_t(count + (offset >> 8) + (offset & 0xFF) + type);
        if (type == 2 && count <= 128) {
            const uint32_t segment = Field(line, 10, 4);
            const uint8_t checksum = Byte(line, 14);
            sum = uint8_t(sum + (segment >> 8) + (segment & 0xFF));
            if (checksum == uint8_t(0x100 - sum))
                segmentBase = segment * 16;
            else
                result = false;
        } else if (type == 0 && count <= 128) {
            size_t pos = 10;
            for (uint32_t k = 0; k < count; ++k, pos += 2) {
                data[k] = Byte(line, pos);
                sum = uint8_t(sum + data[k]);
            }
            const uint8_t checksum = Byte(line, pos);
            if (checksum != uint8_t(0x100 - sum)) {
                result = false;
                continue;
            }
            const uint32_t address = segmentBase + offset;
            if (PlaceRecord(c, address, data, count, loaded) == Placement::OutOfRange) {
                result = false;
                ShowOutOfRange(c);
                break;
            }
        }
        // Every other record type, and type 0 or 2 with more than 128 bytes, is ignored.
    }
    if (!result) {
        // The HEX loader clears to 0x00, not to erased flash.
        std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0x00));
        c.ImageLoaded = false;
    } else {
        LogCompletion(c, loaded);
    }
    return result;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    namespace fs = std::filesystem;
    // The path is UTF-8 whatever the system's narrow encoding is.
    const fs::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::error_code ec;
    if (fs::is_directory(p, ec)) throw ImageFileError(CannotOpen(path, "It is a folder, not a file."));
    errno = 0;
    std::ifstream file(p, std::ios::binary);
    if (!file) {
        const int e = errno;
        throw ImageFileError(CannotOpen(path, e ? std::generic_category().message(e) : "The file cannot be opened."));
    }
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ImageFileError(CannotOpen(path, "The file cannot be read."));

    size_t i = 0;
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    std::vector<std::string> lines;
    while (i < content.size()) {
        const size_t end = content.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            lines.push_back(content.substr(i));
            break;
        }
        lines.push_back(content.substr(i, end - i));
        i = end + 1;
        if (content[end] == '\r' && i < content.size() && content[i] == '\n') ++i;
    }
    return lines;
}

bool LoadMotFile(TFlashWrRXCont& c, const std::string& path) {
    const std::vector<std::string> lines = ReadTextLines(path);
    const bool ok = ParseMotLines(c, lines);
    if (ok) c.ImageLoaded = true;
    return ok;
}

bool LoadHexFile(TFlashWrRXCont& c, const std::string& path) {
    const std::vector<std::string> lines = ReadTextLines(path);
    const bool ok = ParseHexLines(c, lines);
    if (ok) c.ImageLoaded = true;
    return ok;
}

bool LoadImageFile(TFlashWrRXCont& c, const std::string& path) {
    const std::string ext = UpperExtension(path);
    bool ok;
    if (ext == ".HEX")
        ok = LoadHexFile(c, path);
    else if (ext == ".MOT")
        ok = LoadMotFile(c, path);
    else
        return false;
    char line[16];
    std::snprintf(line, sizeof line, "CRC: %04X", unsigned(ImageCrc(c) & 0xFFFFu));
    c.AddTrace(line, false);
    return ok;
}

bool DropImageFile(TMainWindowCore& w, const std::string& path) {
    if (path.empty()) return false;
    bool ok = false;
    try {
        ok = LoadImageFile(w.Cont, path);
    } catch (const ImageFileError& e) {
        // The legacy read error passed through the drop handler to the
        // application, which showed its text; no OK/NG line is logged.
        if (w.Boxes) w.Boxes->ShowMessage(e.what());
        return false;
    }
    w.AddLog(ok ? "OK: Read ROM Data" : "NG: Read ROM Data", true);
    return ok;
}
