/*
 * Reads the argument list in one pass and answers questions about it afterwards. Parse sorts each
 * word into found options, values, unknown names or positional words, and the query methods and
 * ErrorText only read those lists. Nothing is cleared at the start of Parse, so an object is meant
 * for one call. HelpText works from the option table alone and needs no Parse before it.
 */
#include "CommandLine.h"

#include <algorithm>

namespace {
// Columns a UTF-8 text takes on a terminal: two for the wide East Asian
// ranges, one otherwise.
size_t Columns(std::string_view utf8) {
    size_t columns = 0;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = b;
        size_t len = 1;
        // The lead byte gives the length and the top bits, and each following byte adds six more.
        // E3 82 A4 gives 3, then C2, then 30A4, which lies in the range 2E80 to A4CF and so takes
        // two columns. A stray continuation byte counts as one column.
        if (b >= 0xF0) cp = b & 0x07, len = 4;
        else if (b >= 0xE0) cp = b & 0x0F, len = 3;
        else if (b >= 0xC0) cp = b & 0x1F, len = 2;
        // A sequence cut off by the end of the text uses the bytes there are; i then passes the
        // end and stops the loop.
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += len;
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
        columns += wide ? 2 : 1;
    }
    return columns;
}

// Words of `text` in lines of at most `width` columns (a longer word alone).
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    // The <= allows one last round with an empty word when the text is empty or ends in a
    // separator; start = end + 1 then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(" \n", start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the joining space. At width 10, "Shows the" (9) and "log" (3) need 13, so the
        // line is closed first. A word that is too long meets an empty line and is accepted whole.
        if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
        // A line break closes the line even when it is empty, so blank lines in the text survive.
        if (end < text.size() && text[end] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        start = end + 1;
    }
    // Empty text still yields one empty line, so HelpText prints the option's name.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}
} // namespace

TCommandLine::TCommandLine(std::vector<TOptionSpec> options) : options_(std::move(options)) {}

const TOptionSpec* TCommandLine::Find(std::string_view name) const {
    for (const TOptionSpec& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

// `i` is the index of Parse's own loop: taking the next word as the value moves it on, so that
// word is not read again as an option. Only the first '=' splits, so "--port=a=b" has the value
// "a=b".
bool TCommandLine::TakeValue(const TOptionSpec& o, const std::string& arg, size_t& i,
                             const std::vector<std::string>& args) {
    const size_t assign = arg.find('=');
    if (!o.value.empty()) {
        if (assign != std::string::npos) {
            values_.emplace_back(o.name, arg.substr(assign + 1));
        } else if (i + 1 < args.size()) {
            values_.emplace_back(o.name, args[++i]);
        } else {
            error_ = "Missing value after '" + arg + "'.";
            return false;
        }
    } else if (assign != std::string::npos) {
        error_ = "Unexpected value after '" + arg.substr(0, assign) + "'.";
        return false;
    }
    return true;
}

bool TCommandLine::Parse(const std::vector<std::string>& args) {
    bool ok = true, positionalOnly = false;
    auto mark = [&](const std::string& name) {
        found_.push_back(name);
        if (name == "help" || name == "help-all") help_ = true;
        if (name == "version") version_ = true;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (positionalOnly) {
            positional_.push_back(arg);
        } else if (arg.rfind("--", 0) == 0) {
            if (arg.size() == 2) {
                positionalOnly = true;
                continue;
            }
            // For "--image=a.bin" the '=' is at 7, so the name is the 5 characters from position
            // 2.
            const std::string name = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos
                                                                                      : arg.find('=') - 2);
            if (name == "help" || name == "help-all" || name == "version") {
                mark(name);
                if (arg.find('=') != std::string::npos) {
                    error_ = "Unexpected value after '" + arg.substr(0, arg.find('=')) + "'.";
                    ok = false;
                }
            } else if (const TOptionSpec* o = Find(name)) {
                mark(name);
                // TakeValue stands left of && so that it runs even after an earlier error;
                // otherwise its value word would be read as an argument of its own.
                ok = TakeValue(*o, arg, i, args) && ok;
            } else {
                // Whether an unknown option takes a value cannot be known, so the word after it is
                // parsed in its own right.
                unknown_.push_back(name);
                ok = false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            for (size_t pos = 1; pos < arg.size(); ++pos) {
                const char c = arg[pos];
#ifdef _WIN32
                const bool helpLetter = c == 'h' || c == '?';
#else
                const bool helpLetter = c == 'h';
#endif
                if (helpLetter || c == 'v') {
                    mark(helpLetter ? "help" : "version");
                    // "-v=1" still marks version, then stops here, so '=' and '1' are not reported
                    // as unknown letters too.
                    if (pos + 1 < arg.size() && arg[pos + 1] == '=') {
                        error_ = "Unexpected value after '" + arg.substr(0, pos + 1) + "'.";
                        ok = false;
                        break;
                    }
                } else {
                    unknown_.push_back(std::string(1, c));
                    ok = false;
                }
            }
        } else {
            positional_.push_back(arg);
        }
    }
    return ok;
}

std::string TCommandLine::ErrorText() const {
    // A value error hides any unknown options, and a later value error replaces an earlier one.
    if (!error_.empty()) return error_;
    if (unknown_.size() == 1) return "Unknown option '" + unknown_.front() + "'.";
    if (unknown_.empty()) return {};
    std::string text = "Unknown options: ";
    for (size_t k = 0; k < unknown_.size(); ++k) text += (k ? ", " : "") + unknown_[k];
    return text + ".";
}

bool TCommandLine::IsSet(std::string_view name) const {
    return std::find(found_.begin(), found_.end(), name) != found_.end();
}

// Searches from the back so that the last value given wins. An absent option and "--name=" both
// return an empty string; IsSet tells them apart.
std::string TCommandLine::Value(std::string_view name) const {
    for (auto it = values_.rbegin(); it != values_.rend(); ++it)
        if (it->first == name) return it->second;
    return {};
}

std::vector<std::string> TCommandLine::Values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : values_)
        if (n == name) out.push_back(v);
    return out;
}

std::string TCommandLine::HelpText(const std::string& program, const std::string& description) const {
    std::vector<std::pair<std::string, std::string>> rows = {
#ifdef _WIN32
        {"-?, -h, --help", "Displays help on commandline options."},
#else
        {"-h, --help", "Displays help on commandline options."},
#endif
        {"-v, --version", "Displays version information."}};
    for (const TOptionSpec& o : options_)
        if (!o.help.empty()) rows.emplace_back("--" + o.name + (o.value.empty() ? "" : " <" + o.value + ">"), o.help);
    size_t nameWidth = 0;
    for (const auto& r : rows) nameWidth = std::max(nameWidth, r.first.size() + 1);
    // The help column starts after two blanks, the name column and one more blank. If "-v,
    // --version" (13) is the longest name, nameWidth is 14 and 79 - 17 leaves 62 for the help. The
    // subtraction is unsigned, so nameWidth must stay below 76.
    const size_t helpWidth = 79 - (2 + nameWidth + 1);
    std::string text = "Usage: " + program + " [options]\n" + description + "\n\nOptions:\n";
    for (const auto& [names, help] : rows) {
        const std::vector<std::string> lines = Wrapped(help, helpWidth);
        for (size_t k = 0; k < lines.size(); ++k) {
            // Continuation lines have no name and are padded to the same help column.
            const std::string left = k == 0 ? names : "";
            text += "  " + left + std::string(nameWidth - left.size() + 1, ' ') + lines[k] + "\n";
        }
    }
    return text;
}
