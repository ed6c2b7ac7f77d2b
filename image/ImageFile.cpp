/*
 * Turns a file path into lines of text, hands them to the record parser chosen by the extension,
 * and reports the outcome. Control runs from the drop handler through the extension check and a
 * format loader to the line reader, then to the parser that fills the controller's buffer. The
 * whole file is read before the parser starts, so a read error is thrown while the old image is
 * still intact. The parser clears the loaded flag on failure, and the loaders here set it on
 * success.
 */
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
        // Every character shifts, digit or not: "1G2" gives 0x102. Past eight digits the leading
        // ones drop out of the 32 bits.
        v = (v << 4) | d;
    }
    return v;
}

std::string CannotOpen(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + path + "\". " + reason;
}

std::string UpperExtension(const std::string& path) {
    const size_t sep = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot in front of the last separator belongs to a folder name: "a.mot/image" has no
    // extension.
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

std::vector<std::string> ReadTextLines(const std::string& path) {
    namespace fs = std::filesystem;
    // The path is UTF-8 whatever the system's narrow encoding is.
    const fs::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::error_code ec;
    // With `ec` a failed check does not throw but counts as "no folder"; the open below then
    // reports the reason.
    if (fs::is_directory(p, ec)) throw ImageFileError(CannotOpen(path, "It is a folder, not a file."));
    // Cleared so that the message cannot quote an error left by an earlier call; if it stays 0,
    // the general text is used.
    errno = 0;
    std::ifstream file(p, std::ios::binary);
    if (!file) {
        const int e = errno;
        throw ImageFileError(CannotOpen(path, e ? std::generic_category().message(e) : "The file cannot be opened."));
    }
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw ImageFileError(CannotOpen(path, "The file cannot be read."));

    // Lines end in LF or CR LF, as srec_cat and objcopy read them. A CR
    // anywhere else stays in its line, where the parsers refuse it, and so
    // does a byte-order mark (srec_cat takes its line for no record).
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < content.size()) {
        size_t end = content.find('\n', i);
        const bool last = end == std::string::npos;
        if (last) end = content.size();
        size_t stop = end;
        // Only a CR directly before an LF is dropped: "A\r\nB\r" gives "A" and "B\r".
        if (!last && stop > i && content[stop - 1] == '\r') --stop;
        lines.push_back(content.substr(i, stop - i));
        // After a final LF this equals the content size, so no extra empty line is added; an empty
        // file gives no lines.
        i = end + 1;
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
    // Also reached after a refused file, when the CRC is taken over the buffer the parser has just
    // cleared.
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
    // An unknown extension ends here as NG too, because it returns false instead of throwing.
    w.AddLog(ok ? "OK: Read ROM Data" : "NG: Read ROM Data", true);
    return ok;
}
