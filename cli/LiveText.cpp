#include "LiveText.h"

#include <cstdio>
#include <iterator>

namespace {
struct Range {
    char32_t first, last;
};

bool In(char32_t cp, const Range* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (cp >= ranges[i].first && cp <= ranges[i].last) return true;
    return false;
}

// Combining marks and zero-width characters.
constexpr Range kZero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x1AB0, 0x1AFF},  {0x1DC0, 0x1DFF},
                           {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},  {0x3099, 0x309A},
                           {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF}};
// Wide and full-width (East Asian Width W and F).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},  {0x23E9, 0x23EC}, {0x2E80, 0x303E}, {0x3041, 0x3096},
    {0x309B, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},  {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},  {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
// Ambiguous width: one column on most terminals, two on some set up for
// East Asian text. The common ones: Latin-1 signs, Greek, Cyrillic,
// punctuation, arrows, mathematical signs, box drawing, shapes, private use.
constexpr Range kAmbiguous[] = {
    {0x00A1, 0x00A1}, {0x00A4, 0x00A4}, {0x00A7, 0x00A8}, {0x00AA, 0x00AA}, {0x00AD, 0x00AE}, {0x00B0, 0x00B4},
    {0x00B6, 0x00BA}, {0x00BC, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x0391, 0x03C9}, {0x0401, 0x0451},
    {0x2010, 0x2027}, {0x2030, 0x203E}, {0x2103, 0x2103}, {0x2116, 0x2116}, {0x2121, 0x2122}, {0x2160, 0x216B},
    {0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x2460, 0x24FF}, {0x2500, 0x257F}, {0x2580, 0x25FF}, {0x2600, 0x26FF},
    {0x2700, 0x27BF}, {0xE000, 0xF8FF}};

// The next code point of `s` from `i`, and its length in bytes; a byte
// that starts no valid sequence is one code point of its own (U+FFFD).
char32_t Next(const std::string& s, size_t i, size_t& length) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            length = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    length = n;
    return cp;
}
} // namespace

int CharColumns(char32_t cp) {
    if (cp == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    if (In(cp, kZero, std::size(kZero))) return 0;
    if (In(cp, kWide, std::size(kWide)) || In(cp, kAmbiguous, std::size(kAmbiguous))) return 2;
    return 1;
}

int TextColumns(const std::string& utf8) {
    int cols = 0;
    for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
        const char32_t cp = Next(utf8, i, n);
        cols += cp == 0xFFFD && n == 1 ? 1 : CharColumns(cp);
    }
    return cols;
}

std::string FitToColumns(const std::string& utf8, int columns) {
    std::string out;
    int used = 0;
    for (size_t i = 0, n = 0; i < utf8.size(); i += n) {
        const char32_t cp = Next(utf8, i, n);
        const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
        const bool broken = cp == 0xFFFD && n == 1;
        const int width = control || broken ? 1 : CharColumns(cp);
        if (used + width > columns) break;
        used += width;
        if (control)
            out += ' ';
        else if (broken)
            out += '?';
        else
            out.append(utf8, i, n);
    }
    return out;
}

std::string TimeLeftText(int64_t ms) {
    if (ms < 0) ms = 0;
    int64_t s = (ms + 999) / 1000;
    s = s < 5 ? 5 : (s + 4) / 5 * 5; // rounded up: a little more than said is easier to wait for than less
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "約%d秒", int(s));
    else
        std::snprintf(text, sizeof text, "約%d分%02d秒", int(s / 60), int(s % 60));
    return text;
}

std::string LiveLineText(const TLiveProgress& p) {
    std::string text = p.step;
    if (p.stepPercent >= 0) text += "  " + std::to_string(p.stepPercent) + "%";
    if (p.wholePercent >= 0) text += "  全体 " + std::to_string(p.wholePercent) + "%";
    if (p.msLeft >= 0) text += "  残り " + TimeLeftText(p.msLeft);
    return text;
}

std::string LiveStepName(const std::string& label1, const std::string& title) {
    if (!title.empty()) return title;
    std::string name = label1;
    const std::string dots = "...", during = "中";
    if (name.size() >= dots.size() && name.compare(name.size() - dots.size(), dots.size(), dots) == 0)
        name.resize(name.size() - dots.size());
    if (name.size() > during.size() && name.compare(name.size() - during.size(), during.size(), during) == 0)
        name.resize(name.size() - during.size());
    return name;
}
