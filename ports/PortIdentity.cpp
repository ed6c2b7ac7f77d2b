/*
 * Reads the name a person gives for a port, finds the directory entries it fits and words the
 * texts about them. ParsePortName sorts the text into one of three kinds; MatchPortName picks its
 * comparison by that kind and returns the fitting entries, marked as none, one or several.
 * AdapterNameFor goes the other way, trying names for an entry until one leads back to it alone.
 * PrintableText escapes what the messages quote, and nothing here keeps state between calls.
 */
#include "PortIdentity.h"

#include <algorithm>

namespace {
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EqualsFolded(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

bool StartsWithFolded(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

// The entries that `pred` takes, as a result.
template <class Pred> TPortMatch MatchWhere(const std::vector<TPortDirectoryEntry>& entries, Pred pred) {
    TPortMatch m;
    for (const auto& e : entries)
        if (pred(e)) m.candidates.push_back(e);
    m.kind = m.candidates.empty() ? TPortMatch::None : m.candidates.size() == 1 ? TPortMatch::One : TPortMatch::Several;
    return m;
}

std::string Hex2(unsigned char b) {
    const char* digits = "0123456789ABCDEF";
    return std::string("\\x") + digits[b >> 4] + digits[b & 15];
}

// The length of the UTF-8 sequence at text[i], 0 when it is not one.
size_t Utf8Length(const std::string& text, size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length. C0, C1 and F5 to FF never occur in valid UTF-8, and 80 to BF
    // only continue a sequence, so all of these give 0.
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    // The index falls back to i when the text ends there, which keeps the read in range for a
    // final one-byte character. The tests below concern only sequences of three or four bytes.
    const auto b1 = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0; // overlong, a surrogate, or beyond U+10FFFF
    return n;
}

std::string Described(const TPortDirectoryEntry& e) {
    std::string text = e.comName + " (" + e.path;
    if (e.device.interfaceNumber >= 0) text += ", interface " + std::to_string(e.device.interfaceNumber);
    return PrintableText(text + ")");
}
} // namespace

bool IsAdapterName(const std::string& text) { return StartsWithFolded(text, UsbSerialPrefix); }

bool IsStableLinkPath(const std::string& path) {
    return path.find("/serial/by-id/") != std::string::npos || path.find("/serial/by-path/") != std::string::npos;
}

std::optional<TPortName> ParsePortName(const std::string& text, std::string& error) {
    TPortName name;
    name.text = text;
    if (IsAdapterName(text)) {
        name.kind = TPortName::UsbSerial;
        name.serial = text.substr(std::string(UsbSerialPrefix).size());
        if (name.serial.empty()) {
            error = "usb-serial= needs the adapter's serial number (--list-ports shows it)";
            return std::nullopt;
        }
        // A trailing ":N" is read as an interface when it has one to three digits and something
        // before it; the digit limit also keeps stoi in range. A10K4XYZ:2 gives A10K4XYZ and 2,
        // while serial keeps the whole text, as the colon may belong to the serial number itself.
        const size_t colon = name.serial.rfind(':');
        if (colon != std::string::npos && colon > 0 && colon + 1 < name.serial.size() &&
            colon + 4 >= name.serial.size() &&
            name.serial.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            name.serialBeforeInterface = name.serial.substr(0, colon);
            name.interfaceNumber = std::stoi(name.serial.substr(colon + 1));
        }
        return name;
    }
    name.kind = !text.empty() && text.front() == '/' ? TPortName::DevicePath : TPortName::ComName;
    return name;
}

TPortMatch MatchPortName(const TPortName& name, const std::vector<TPortDirectoryEntry>& entries,
                         const std::string& realPath) {
    switch (name.kind) {
    case TPortName::ComName:
        return MatchWhere(entries, [&](const TPortDirectoryEntry& e) { return EqualsFolded(e.comName, name.text); });
    case TPortName::DevicePath:
        return MatchWhere(entries, [&](const TPortDirectoryEntry& e) {
            const auto& links = e.device.links;
            return e.path == name.text || (!realPath.empty() && e.path == realPath) ||
                   std::find(links.begin(), links.end(), name.text) != links.end();
        });
    case TPortName::UsbSerial: {
        TPortMatch whole = MatchWhere(entries, [&](const TPortDirectoryEntry& e) {
            return !e.device.serialNumber.empty() && EqualsFolded(e.device.serialNumber, name.serial);
        });
        // The whole text wins over the split, even when it fits several ports. Only when no
        // adapter reports it is the part before ":N" tried together with the interface.
        if (whole.kind != TPortMatch::None || name.interfaceNumber < 0) return whole;
        return MatchWhere(entries, [&](const TPortDirectoryEntry& e) {
            return !e.device.serialNumber.empty() && EqualsFolded(e.device.serialNumber, name.serialBeforeInterface) &&
                   e.device.interfaceNumber == name.interfaceNumber;
        });
    }
    }
    return {};
}

std::string AdapterNameFor(const TPortDirectoryEntry& entry, const std::vector<TPortDirectoryEntry>& entries) {
    const std::string& serial = entry.device.serialNumber;
    if (serial.empty() || PrintableText(serial) != serial) return {};
    std::string ignored;
    // A candidate name goes through the same parsing and matching as a typed one, so it is offered
    // only if it leads back to this entry. When two ports share serial number A1, usb-serial=A1
    // matches both and fails, and usb-serial=A1:0 is tried next for the port on interface 0.
    auto alone = [&](const std::string& text) {
        const auto name = ParsePortName(text, ignored);
        if (!name) return false;
        const TPortMatch m = MatchPortName(*name, entries);
        return m.kind == TPortMatch::One && m.candidates.front().path == entry.path;
    };
    const std::string plain = UsbSerialPrefix + serial;
    if (alone(plain)) return plain;
    if (entry.device.interfaceNumber >= 0) {
        const std::string withInterface = plain + ":" + std::to_string(entry.device.interfaceNumber);
        if (alone(withInterface)) return withInterface;
    }
    return {};
}

std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8Length(text, i);
        // The controls U+0080 to U+009F are encoded as C2 followed by 80 to 9F, hence the two-byte
        // case.
        const bool control = n == 1   ? (b < 0x20 || b == 0x7F)
                             : n == 2 ? (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                                      : false;
        if (n == 0 || control) {
            // An invalid byte is escaped alone and the scan resumes at the next byte, so valid
            // text after it is kept. A two-byte control becomes two escapes, such as \xC2\x9B.
            for (size_t k = 0; k < (n ? n : 1); ++k) out += Hex2(static_cast<unsigned char>(text[i + k]));
            i += n ? n : 1;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

std::string SeveralPortsText(const TPortName& name, const TPortMatch& match) {
    std::string text = PrintableText(name.text) + " names " + std::to_string(match.candidates.size()) + " ports: ";
    bool interfacesDiffer = false;
    for (size_t i = 0; i < match.candidates.size(); ++i) {
        const auto& e = match.candidates[i];
        text += (i == 0 ? "" : i + 1 == match.candidates.size() ? " and " : ", ") + Described(e);
        // An interface helps to choose only if the candidates differ in it; adapters that share
        // both serial number and interface are told apart by path alone.
        if (e.device.interfaceNumber != match.candidates.front().device.interfaceNumber) interfacesDiffer = true;
    }
    text += "; name one of them ";
    if (name.kind == TPortName::UsbSerial && interfacesDiffer)
        text += "with its interface (" + PrintableText(std::string(UsbSerialPrefix) + name.serial) + ":" +
                std::to_string(match.candidates.front().device.interfaceNumber) + ") or ";
    return text + "by its path (--list-ports shows them)";
}
