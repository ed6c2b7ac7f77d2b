#include "ImageFile.h"

#include "ImageAccess.h"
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

// What one load has put into the image.
struct LoadCount {
    uint64_t loaded = 0; // data bytes of the records written (the completion line)
    uint64_t inArea = 0; // of them, bytes at ImageStart..CrcEnd: what an update writes
};

// Puts one record into the image at its own address; shared by the S-record
// and HEX parsers.
Placement PlaceRecord(TFlashWrRXCont& c, uint32_t address, const uint8_t* data, size_t n, LoadCount& count) {
    if (c.ImageStart <= address && address <= c.ImageEnd) {
        WriteImageBytes(c, address, data, n);
        count.loaded += n;
        if (address <= c.CrcEnd) count.inArea += std::min<uint64_t>(n, uint64_t(c.CrcEnd) - address + 1);
        return Placement::Written;
    }
    if ((address & 0xFFF00u) == 0xFFF00u) return Placement::Skipped;
    return Placement::OutOfRange;
}

// Every load starts from erased flash, so that nothing of an earlier image
// (or of a failed load's cleared buffer) survives in what the file leaves out.
void StartLoad(TFlashWrRXCont& c) {
    std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
    c.ImageIsDemo = false;
}

// A file that puts nothing where an update writes would have the update erase
// the reader/writer, write nothing and still see the CRC match: no firmware.
bool HasFirmware(TFlashWrRXCont& c, const LoadCount& count) {
    if (count.inArea != 0) return true;
    if (c.Messages) c.Messages->ShowMessage(NoFirmwareMessage(c));
    return false;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\t'; });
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

std::string NoFirmwareMessage(const TFlashWrRXCont& c) {
    char text[160];
    std::snprintf(text, sizeof text, "ファイルに、書き込む範囲 %08X-%08X のデータがありません！！",
                  unsigned(c.ImageStart), unsigned(c.CrcEnd));
    return text;
}

bool ParseMotLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    StartLoad(c);
    bool result = true;
    LoadCount count;
    uint8_t data[256];
    for (const std::string& text : lines) {
        // Only S2 and S3 (upper-case S) are data records we use; S0, S1,
        // S5, S7-S9 and anything else are passed over.
        if (text.size() < 2 || text[0] != 'S' || (text[1] != '2' && text[1] != '3')) continue;
        const std::u32string line = ToCodePoints(text);
        const size_t addressBytes = text[1] == '3' ? 4 : 3;
        const int byteCount = Byte(line, 3);
        const int n = byteCount - int(addressBytes) - 1;
        if (n < 0) {
            // A byte count smaller than the address and checksum fields: a
            // broken record, treated as a checksum error.
            result = false;
            continue;
        }
        uint8_t sum = uint8_t(byteCount);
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
        if (PlaceRecord(c, address, data, size_t(n), count) == Placement::OutOfRange) {
            result = false;
            ShowOutOfRange(c);
            break;
        }
    }
    if (result && !HasFirmware(c, count)) result = false;
    if (result) LogCompletion(c, count.loaded);
    if (!result) {
        std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
        c.ImageLoaded = false;
    }
    return result;
}

bool ParseHexLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    StartLoad(c);
    bool result = true;
    LoadCount count;
    // Set by the last extended segment address record (type 02: segment x 16)
    // or extended linear address record (type 04: the upper 16 address bits).
    uint32_t base = 0;
    uint8_t data[128];
    for (const std::string& text : lines) {
        if (IsBlank(text)) continue;
        // The first character (normally ':') is not examined.
        const std::u32string line = ToCodePoints(text);
        const uint32_t byteCount = Byte(line, 2);
        const uint32_t offset = Field(line, 4, 4);
        const uint32_t type = Byte(line, 8);
        uint8_t sum = uint8_t(byteCount + (offset >> 8) + (offset & 0xFF) + type);
        if ((type == 2 || type == 4) && byteCount <= 128) {
            const uint32_t value = Field(line, 10, 4);
            const uint8_t checksum = Byte(line, 14);
            sum = uint8_t(sum + (value >> 8) + (value & 0xFF));
            if (checksum == uint8_t(0x100 - sum))
                base = type == 2 ? value * 16 : value << 16;
            else
                result = false;
        } else if (type == 0 && byteCount <= 128) {
            size_t pos = 10;
            for (uint32_t k = 0; k < byteCount; ++k, pos += 2) {
                data[k] = Byte(line, pos);
                sum = uint8_t(sum + data[k]);
            }
            const uint8_t checksum = Byte(line, pos);
            if (checksum != uint8_t(0x100 - sum)) {
                result = false;
                continue;
            }
            const uint32_t address = base + offset;
            if (PlaceRecord(c, address, data, byteCount, count) == Placement::OutOfRange) {
                result = false;
                ShowOutOfRange(c);
                break;
            }
        }
        // Every other record type, and type 0, 2 or 4 with more than 128 bytes, is ignored.
    }
    if (result && !HasFirmware(c, count)) result = false;
    if (result) LogCompletion(c, count.loaded);
    if (!result) {
        // A failed HEX load clears to 0x00, not to erased flash.
        std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0x00));
        c.ImageLoaded = false;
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

bool DropImageFile(TMainWindowCore& w, const std::string& path, bool* readError) {
    if (readError) *readError = false;
    if (path.empty()) return false;
    bool ok = false;
    try {
        ok = LoadImageFile(w.Cont, path);
    } catch (const ImageFileError& e) {
        if (readError) *readError = true;
        // The legacy read error passed through the drop handler to the
        // application, which showed its text; no OK/NG line is logged.
        if (w.Boxes) w.Boxes->ShowMessage(e.what());
        return false;
    }
    w.AddLog(ok ? "OK: Read ROM Data" : "NG: Read ROM Data", true);
    return ok;
}
