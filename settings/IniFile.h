// A settings file in the INI form that Qt's QSettings reads and writes, read
// exactly as QSettings reads it, so that a file made for one of the programs
// reads the same in all of them (the desktop program and the command line
// share zk4update.ini), whichever of them were built with Qt:
//
// - Lines end in LF, CR LF or CR; a UTF-8 byte-order mark at the start is
//   passed over. Blank lines and the spaces before a line do not count.
// - "[Section]" starts a section (blanks inside the brackets are trimmed,
//   text after the "]" is ignored; "[General]" is the top level). A "[" line
//   without its "]" makes the file malformed (WellFormed() is false), though
//   its keys are still read.
// - "key = value": the key is trimmed; a backslash in a section or key name
//   is a "/", "%XX" and "%UXXXX" are escaped characters. Keys and sections
//   are case-sensitive, except on Windows (caseSensitive = false there).
// - A ";" outside quotes starts a comment, at the start of a line or after
//   a value; "#" is no comment sign (a "#key=value" line names the key
//   "#key", and a value keeps a "#" and what follows it).
// - Values: blanks around them are dropped, "..." keeps what it quotes
//   (blanks, ";", ",", "="; a quote may span lines), C escapes (\t, \", \\,
//   \x41, \101) are read, a backslash at the end of a line continues it, and
//   the text is UTF-8. An unquoted "," splits the value into a list, which
//   Text() gives back joined by "," (what QSettings' list joined gives).
//   "@Invalid()", "@Rect(...)", "@ByteArray(...)" and the other "@" forms
//   QSettings writes for non-text values are read as it reads them; "@@" is
//   a text that starts with "@".
// - Sections are parsed as QSettings parses them: lazily, one per lookup,
//   the last section name sorting at or before the key (see Text()).
// - Within a section the last of two equal keys wins; a section named twice
//   is one section.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Qt's own choice per platform.
#ifdef _WIN32
inline constexpr bool IniKeysCaseSensitive = false;
#else
inline constexpr bool IniKeysCaseSensitive = true;
#endif

class TIniFile {
  public:
    explicit TIniFile(std::string_view bytes, bool caseSensitive = IniKeysCaseSensitive);

    // False when a section line lacks its "]" (QSettings' FormatError).
    bool WellFormed() const { return wellFormed_; }

    // The value of `key` ("Section/Key"), as QVariant::toString() gives what
    // QSettings::value() returns (a list of texts joined by ","), in UTF-8;
    // nullopt when QSettings finds no valid value there. Like QSettings, a
    // lookup first parses the one unparsed section whose name sorts last at
    // or before the key and is a prefix of it; so a key that lies in a
    // section another section name sorts between is not found.
    std::optional<std::string> Text(const std::string& key);

  private:
    struct Value {
        bool valid = false;
        std::u16string text;
    };
    struct Utf16Less {
        bool operator()(const std::u16string& a, const std::u16string& b) const { return a < b; }
    };
    std::u16string KeyOf(const std::u16string& original) const;
    void ParseSection(const std::u16string& originalName, std::string_view data);
    void EnsureSectionParsed(const std::u16string& key);

    bool caseSensitive_;
    bool wellFormed_ = true;
    // Sections not parsed yet, by their (folded) name with its "/", with the
    // name as first written.
    struct Unparsed {
        std::u16string original;
        std::string data;
    };
    std::map<std::u16string, Unparsed, Utf16Less> unparsed_;
    std::map<std::u16string, Value, Utf16Less> values_;
};
