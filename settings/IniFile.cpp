/*
 * Reads INI text in two stages. The constructor only cuts the text into sections and keeps each
 * one's raw lines in unparsed_; Text then parses the section its key points to, moves the results
 * into values_ and answers from there. Both stages find lines with ReadIniLine, so quotes and
 * continuations end at the same places in each. Names and values arrive as UTF-8 bytes, are
 * unescaped and compared as UTF-16, and leave as UTF-8 again. Because a lookup can change both
 * maps, the order of lookups can matter.
 */
#include "IniFile.h"

#include <cstdint>
#include <vector>

namespace {

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsIniSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// One logical line from `pos`: leading blanks skipped, ended by a line end
// or a ";" outside quotes (a ";" that starts a line makes the rest of it a
// comment); a quote carries the line over line ends, a backslash the line
// end after it. equalsPos: the first "=" outside quotes, or npos.
bool ReadIniLine(std::string_view data, size_t& pos, size_t& lineStart, size_t& lineLen, size_t& equalsPos) {
    const size_t n = data.size();
    bool inQuotes = false;
    equalsPos = std::string_view::npos;
    lineStart = pos;
    while (lineStart < n && IsIniSpace(data[lineStart])) ++lineStart;
    // For "a=1\n" the scan stops with i at the line end: equalsPos is 1, lineLen is 3 and pos is
    // 3. The next call skips that line end as a leading blank.
    size_t i = lineStart;
    while (i < n) {
        char ch = data[i];
        while (!IsIniSpecial(ch)) {
            // The last line needs no line end; running out of data ends it, also inside an open
            // quote.
            if (++i == n) goto done;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == std::string_view::npos) equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // Steps back so that the line end is not counted in lineLen.
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            if (i < n) {
                // The character after a backslash is consumed unseen, so an escaped quote does not
                // toggle inQuotes. A CR LF pair counts as one line end and is taken whole.
                const char next = data[i++];
                if (i < n) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < n && IsIniSpace(data[i])) ++i;
                lineStart = i;
            } else if (!inQuotes) {
                // Leaves pos on the ";", so the next call starts there and skips the rest as a
                // comment.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    lineLen = i - lineStart;
    // A line that was ended by a line end or ";" has at least one character, so false means the
    // data is used up.
    return lineLen > 0;
}

// UTF-8 to UTF-16 as Qt decodes it. A byte-order mark at the very start is
// dropped. A byte that starts no valid sequence is one U+FFFD and the next
// byte is read anew. Stateful (a value read in pieces): a sequence cut by
// the end of a piece goes on in the next; if it cannot, it is one U+FFFD
// that also takes the next piece's first byte; an unfinished one at the
// very end is dropped. Stateless (a name): an unfinished sequence at the end
// is one U+FFFD per byte.
class Utf8Decoder {
  public:
    explicit Utf8Decoder(bool stateful) : stateful_(stateful) {}

    void Decode(std::string_view piece, std::u16string& out) {
        size_t i = 0;
        if (!pending_.empty() && !piece.empty()) {
            std::string joined = pending_;
            // Four bytes are the longest sequence, so the joined text never needs more than that
            // to be decided.
            joined.append(piece.substr(0, 4 - pending_.size()));
            size_t len = 0;
            uint32_t cp = 0;
            switch (One(joined, 0, len, cp)) {
            case Result::Error:
                out += u'\uFFFD';
                i = 1;
                break;
            case Result::Short:
                // Still short means fewer than four bytes were joined, so the whole piece has been
                // taken into pending_ and nothing is left to decode.
                pending_ = joined;
                return;
            case Result::Done:
                Put(cp, out);
                // Counts only the bytes taken from this piece. With E3 81 pending and a piece
                // starting with 82, len is 3 and decoding goes on at i = 1.
                i = len - pending_.size();
                break;
            }
            pending_.clear();
        }
        if (!started_ && !piece.empty()) {
            // Set at the first non-empty piece, so the same three bytes later in a value stay a
            // character.
            started_ = true;
            if (piece.substr(i, 3) == "\xEF\xBB\xBF") i += 3;
        }
        while (i < piece.size()) {
            size_t len = 0;
            uint32_t cp = 0;
            switch (One(piece, i, len, cp)) {
            case Result::Error:
                out += u'\uFFFD';
                ++i;
                break;
            case Result::Short:
                if (stateful_) {
                    pending_ = piece.substr(i);
                } else {
                    for (; i < piece.size(); ++i) out += u'\uFFFD';
                }
                return;
            case Result::Done:
                Put(cp, out);
                i += len;
                break;
            }
        }
    }

  private:
    enum class Result { Done, Error, Short };

    static Result One(std::string_view bytes, size_t i, size_t& len, uint32_t& cp) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        size_t need = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            len = 1, cp = b;
            return Result::Done;
        }
        // C0 and C1 could only start overlong forms of ASCII, and bytes above F4 only values
        // beyond U+10FFFF, so they are refused as first bytes.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, cp = b & 0x07, min = 0x10000;
        } else {
            return Result::Error;
        }
        for (size_t k = 1; k <= need; ++k) {
            // Short is returned only if all bytes up to the end fit the sequence; a wrong byte
            // before that is an Error.
            if (i + k >= bytes.size()) return Result::Short;
            const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return Result::Error;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Catches what the first byte alone cannot: E0 80 80 gives 0, below min 0x800, and F4 90
        // 80 80 gives 0x110000. Encoded surrogates are refused too, so Put never receives one.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Result::Error;
        len = need + 1;
        return Result::Done;
    }

    static void Put(uint32_t cp, std::u16string& out) {
        if (cp >= 0x10000) {
            // U+1F600 becomes 0xF600 here, whose upper ten bits give D83D and lower ten bits DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }

    bool stateful_;
    bool started_ = false;
    std::string pending_;
};

std::u16string FromUtf8(std::string_view s) {
    std::u16string out;
    Utf8Decoder(false).Decode(s, out);
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& s) {
    std::string out;
    // Expects a code point that is no surrogate; the loop below sees to that. U+3042 takes the
    // three-byte branch and gives E3 81 82.
    auto put = [&](uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i skips the second half.
            put(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(c);
        }
    }
    return out;
}

std::u16string AsciiLower(std::u16string s) {
    // Only ASCII letters are folded, so names that differ in the case of other letters stay
    // different keys.
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

bool StartsWith(const std::u16string& s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

bool EndsWith(const std::u16string& s, char16_t c) { return !s.empty() && s.back() == c; }

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A number in base 16 as a QString converts one: blanks around it, a "+"
// and a "0x" allowed; false when it is no such number or over 0xFFFF.
bool ParseHex16(std::u16string_view s, char16_t& value) {
    auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == u'+') s.remove_prefix(1);
    // Needs a digit after the prefix; a bare "0x" is left whole and fails at the "x".
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) s.remove_prefix(2);
    if (s.empty()) return false;
    uint32_t v = 0;
    for (char16_t c : s) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + uint32_t(d);
        // Checked at each digit, so v is at most 0xFFFF before the next multiplication and cannot
        // overflow, however many digits follow.
        if (v > 0xFFFF) return false;
    }
    value = char16_t(v);
    return true;
}

// A section or key name: "\" is "/", "%XX" and "%UXXXX" escape a character.
std::u16string UnescapedKey(std::string_view key) {
    const std::u16string decoded = FromUtf8(key);
    std::u16string result;
    size_t i = 0;
    const size_t size = decoded.size();
    while (i < size) {
        char16_t ch = decoded[i];
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        // A "%" as the last character is literal; this test also keeps decoded[i + 1] below in
        // range.
        if (ch != u'%' || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        size_t digits = 2, first = i + 1;
        if (decoded[i + 1] == u'U') {
            ++first;
            digits = 4;
        }
        char16_t value = 0;
        // "%41b" gives "Ab" and "%U3042" gives one character. With too few or wrong digits, as in
        // "%4" or "%zz", only the "%" is copied and the rest is read as ordinary text.
        if (first + digits > size || !ParseHex16(std::u16string_view(decoded).substr(first, digits), value)) {
            result += u'%';
            ++i;
            continue;
        }
        result += value;
        i = first + digits;
    }
    return result;
}

void ChopTrailingBlanks(std::u16string& s, size_t limit) {
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.pop_back();
}

// A value: quotes, escapes, blanks, and an unquoted "," that makes it a
// list. Returns true for a list (in `list`), false for one text (in `text`).
bool UnescapedValue(std::string_view str, std::u16string& text, std::vector<std::u16string>& list) {
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'}, {'\'', '\''}, {'\\', '\\'}};
    bool isList = false, inQuotes = false, quoted = false;
    char16_t escapeValue = 0;
    size_t i = 0;
    // One decoder serves the whole value, since a sequence may be cut where a piece ends at a
    // quote, comma or backslash.
    Utf8Decoder utf8(true);
    const size_t n = str.size();
    size_t chopLimit = 0;

skipSpaces:
    while (i < n && (str[i] == ' ' || str[i] == '\t')) ++i;
normal:
    // Text before chopLimit is protected from trimming. An "a", the escape \t and two blanks give
    // four characters; with the limit at 2 the blanks go and the tab stays.
    chopLimit = text.size();
    while (i < n) {
        switch (str[i]) {
        case '\\': {
            ++i;
            if (i >= n) goto end;
            const char ch = str[i++];
            for (const auto& e : escapes)
                if (ch == e[0]) {
                    text += char16_t(static_cast<unsigned char>(e[1]));
                    goto normal;
                }
            // "\x" without a hex digit after it adds nothing, and reading goes on with the next
            // character.
            if (ch == 'x') {
                escapeValue = 0;
                if (i >= n) goto end;
                if (HexDigit(char16_t(static_cast<unsigned char>(str[i]))) >= 0) goto hexEscape;
            } else if (ch >= '0' && ch <= '7') {
                escapeValue = char16_t(ch - '0');
                goto octEscape;
            } else if (ch == '\n' || ch == '\r') {
                // A backslash before a line end joins the lines without adding a character; the
                // second half of a CR LF pair is skipped too.
                if (i < n) {
                    const char after = str[i];
                    if ((after == '\n' || after == '\r') && after != ch) ++i;
                }
            }
            // Any other character after a backslash is dropped with it.
            chopLimit = text.size();
            break;
        }
        case '"':
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Blanks after a closing quote are skipped, so "a" in quotes followed by a blank and b
            // gives ab.
            if (!inQuotes) goto skipSpaces;
            break;
        case ',':
            if (!inQuotes) {
                // One quote anywhere in the item turns trimming off for the whole item.
                if (!quoted) ChopTrailingBlanks(text, chopLimit);
                if (!isList) {
                    isList = true;
                    list.clear();
                }
                // Each comma closes an item; the one after the last comma is added at the end
                // label. So "a, b" gives two items, and "a," gives "a" and an empty one.
                list.push_back(text);
                text.clear();
                quoted = false;
                ++i;
                goto skipSpaces;
            }
            [[fallthrough]];
        default: {
            // Starts behind str[i], so a comma that fell through from inside quotes is taken as
            // text and the loop always advances.
            size_t j = i + 1;
            while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
            utf8.Decode(str.substr(i, j - i), text);
            i = j;
        }
        }
    }
    if (!quoted) ChopTrailingBlanks(text, chopLimit);
    goto end;

hexEscape:
    if (i >= n) {
        text += escapeValue;
        goto end;
    }
    if (const int d = HexDigit(char16_t(static_cast<unsigned char>(str[i]))); d >= 0) {
        // There is no limit on the number of digits; only the low 16 bits are kept, so \x12345
        // gives 0x2345.
        escapeValue = char16_t((escapeValue << 4) + d);
        ++i;
        goto hexEscape;
    }
    text += escapeValue;
    goto normal;

octEscape:
    if (i >= n) {
        text += escapeValue;
        goto end;
    }
    if (str[i] >= '0' && str[i] <= '7') {
        // \101 runs through 1, 8 and 65 and gives "A". The number of digits is not limited here
        // either.
        escapeValue = char16_t((escapeValue << 3) + (str[i] - '0'));
        ++i;
        goto octEscape;
    }
    text += escapeValue;
    goto normal;

end:
    if (isList) list.push_back(text);
    return isList;
}

// The arguments of "@Rect(x y w h)" and its kind, split at each blank.
size_t ArgumentCount(const std::u16string& s, size_t open) {
    // "@Rect(1 2 3 4)" has three blanks and one ")" and so counts 4. Two blanks in a row count
    // twice.
    size_t count = 0;
    for (size_t k = open + 1; k < s.size(); ++k)
        if (s[k] == u')' || s[k] == u' ') ++count;
    return count;
}

// When valid is false, Text answers as if the key were absent; valid with an empty text is a key
// that is present but empty.
struct ReadValue {
    bool valid = true;
    std::u16string text;
};

// What QVariant::toString() gives for the variant a text stands for.
ReadValue ValueOfText(const std::u16string& s) {
    if (!s.empty() && s[0] == u'@') {
        if (EndsWith(s, u')')) {
            if (StartsWith(s, u"@ByteArray(")) {
                // The bytes are the characters' low eight bits ('?' beyond
                // Latin-1), read back as UTF-8.
                std::string bytes;
                // 11 is the length of "@ByteArray(", and the bound leaves out the closing ")".
                for (size_t k = 11; k + 1 < s.size(); ++k) bytes += s[k] <= 0xFF ? char(s[k]) : '?';
                return {true, FromUtf8(bytes)};
            }
            // A serialized variant: no text this reader takes.
            if (StartsWith(s, u"@Variant(") || StartsWith(s, u"@DateTime(")) return {false, {}};
            // Geometry converts to no text.
            if (StartsWith(s, u"@Rect(") && ArgumentCount(s, 5) == 4) return {true, {}};
            // A form with another argument count is not taken as geometry and falls through to be
            // returned as plain text.
            if (StartsWith(s, u"@Size(") && ArgumentCount(s, 5) == 2) return {true, {}};
            if (StartsWith(s, u"@Point(") && ArgumentCount(s, 6) == 2) return {true, {}};
            if (s == u"@Invalid()") return {false, {}};
        }
        // A doubled "@" stands for a literal one: "@@x" gives "@x". Any other text starting with
        // "@" that matched no form above is returned unchanged.
        if (StartsWith(s, u"@@")) return {true, s.substr(1)};
    }
    return {true, s};
}

ReadValue ValueOfList(std::vector<std::u16string> list) {
    std::u16string joined;
    for (size_t k = 0; k < list.size(); ++k) {
        std::u16string& item = list[k];
        // The first loop must finish before joining, since a later item can still take the text
        // away from the whole list.
        if (!item.empty() && item[0] == u'@') {
            // Any item in an "@" form makes it a list of variants, which has no text.
            if (item.size() < 2 || item[1] != u'@') return {true, {}};
            item.erase(0, 1);
        }
    }
    // Items are joined by a bare comma, so an unquoted "a, b" reads back as "a,b".
    for (size_t k = 0; k < list.size(); ++k) joined += (k ? u"," : u"") + list[k];
    return {true, joined};
}

} // namespace

TIniFile::TIniFile(std::string_view data, bool caseSensitive) : caseSensitive_(caseSensitive) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    std::u16string current; // the section the lines belong to ("" the top level)
    size_t currentStart = 0, pos = 0, lineStart = 0, lineLen = 0, equalsPos = 0;
    // Stores the raw text between the last section line and the current line under the section in
    // current. It must run before current and currentStart change.
    auto flush = [&] {
        const std::u16string key = KeyOf(current);
        auto it = unparsed_.find(key);
        if (it == unparsed_.end()) it = unparsed_.emplace(key, Unparsed{current, {}}).first;
        // A section that appears again is appended to its first part. The added line end keeps the
        // last line of one part from running into the first line of the next.
        if (!it->second.data.empty()) it->second.data += '\n';
        it->second.data.append(data.substr(currentStart, lineStart - currentStart));
    };
    while (ReadIniLine(data, pos, lineStart, lineLen, equalsPos)) {
        const std::string_view line = data.substr(lineStart, lineLen);
        // Other lines are only passed over here. A "[" inside a quoted value that spans lines does
        // not start a section, because ReadIniLine keeps that value in one line.
        if (line.front() != '[') continue;
        flush();
        size_t close = line.find(']');
        if (close == std::string_view::npos) {
            // Reading goes on with the rest of the line as the name; callers learn of the broken
            // form through WellFormed.
            wellFormed_ = false;
            close = line.size();
        }
        const std::string_view name = Trimmed(line.substr(1, close - 1));
        auto caseless = [&](std::string_view word) {
            if (name.size() != word.size()) return false;
            for (size_t k = 0; k < word.size(); ++k) {
                char c = name[k];
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                if (c != word[k]) return false;
            }
            return true;
        };
        if (caseless("general")) {
            // Keys under [General] belong to the top level and carry no prefix. The form
            // [%General] is the way to name a section that really is called General.
            current.clear();
        } else {
            if (caseless("%general"))
                current.assign(name.begin() + 1, name.end());
            else
                current = UnescapedKey(name);
            // With the "/" at its end the name can be put straight before a key, and "Device/" is
            // no prefix of "Devices/x".
            current += u'/';
        }
        // Starts behind the whole section line, so anything after the "]" on it is dropped.
        currentStart = pos;
    }
    // flush cuts at lineStart, so this gives the last section everything that remains.
    lineStart = data.size();
    flush();
}

std::u16string TIniFile::KeyOf(const std::u16string& original) const {
    return caseSensitive_ ? original : AsciiLower(original);
}

void TIniFile::ParseSection(const std::u16string& originalName, std::string_view data) {
    size_t pos = 0, lineStart = 0, lineLen = 0, equalsPos = 0;
    while (ReadIniLine(data, pos, lineStart, lineLen, equalsPos)) {
        // A line without "=" outside quotes yields no key.
        if (equalsPos == std::string_view::npos) continue;
        const std::string_view line = data.substr(lineStart, lineLen);
        // equalsPos counts from the start of data, not of the line. Later "=" signs belong to the
        // value.
        const size_t eq = equalsPos - lineStart;
        const std::u16string key = originalName + UnescapedKey(Trimmed(line.substr(0, eq)));
        std::u16string text;
        std::vector<std::u16string> list;
        const ReadValue v = UnescapedValue(line.substr(eq + 1), text, list) ? ValueOfList(std::move(list))
                                                                            : ValueOfText(text);
        // A key given twice keeps its last value.
        values_[KeyOf(key)] = Value{v.valid, v.text};
    }
}

void TIniFile::EnsureSectionParsed(const std::u16string& key) {
    if (unparsed_.empty()) return;
    auto it = unparsed_.end();
    if (key.find(u'/') != std::u16string::npos) {
        // Finds the last section name that sorts at or before the key: "device/" for
        // "device/guardcode". Only this entry is tried; if it is no prefix of the key, nothing is
        // parsed. Parsed entries are gone from the map, so earlier lookups influence which entry
        // is found.
        it = unparsed_.upper_bound(key);
        if (it == unparsed_.begin()) return;
        --it;
        if (it->first.empty() || !StartsWith(key, it->first)) return;
    } else {
        // A key without "/" can only be at the top level, whose empty name sorts first.
        it = unparsed_.begin();
        if (!it->first.empty()) return;
    }
    ParseSection(it->second.original, it->second.data);
    // Erased only after parsing, which reads from this entry. Each section is thereby parsed once.
    unparsed_.erase(it);
}

std::optional<std::string> TIniFile::Text(const std::string& key) {
    // The key is folded in the same way as the stored names; without that, a lookup that ignores
    // case would miss them.
    const std::u16string folded = KeyOf(FromUtf8(key));
    EnsureSectionParsed(folded);
    const auto it = values_.find(folded);
    if (it == values_.end() || !it->second.valid) return std::nullopt;
    return ToUtf8(it->second.text);
}
