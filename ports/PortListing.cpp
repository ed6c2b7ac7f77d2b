/*
 * Writes the directory's entries as text, one block for each port, with a name to pass to --port
 * where one can be given. PortListingText sorts pointers to the entries, so the caller's list
 * keeps its order, and sends the details through Line, which escapes them and leaves out empty
 * values. The name comes from AdapterNameFor or else from a link, and Quoted fits it to the shell.
 */
#include "PortListing.h"

#include "EnumCom.h"
#include "PortIdentity.h"

#include <algorithm>

namespace {
std::string Hex4(int v) {
    const char* digits = "0123456789abcdef";
    std::string s(4, '0');
    // Digits are filled in from the right and the places in front stay zero: 1027 gives 0403.
    for (int i = 3; i >= 0; --i, v >>= 4) s[size_t(i)] = digits[v & 15];
    return s;
}

// "1-1.4" -> "bus 1, port 1.4 (1-1.4)": a Linux USB port's kernel name;
// anything else as it is.
std::string LocationText(const std::string& location) {
    const size_t dash = location.find('-');
    // The first character that is not a digit must be the dash, and only digits and dots may
    // follow it.
    const bool kernelName = dash != std::string::npos && dash > 0 && dash + 1 < location.size() &&
                            location.find_first_not_of("0123456789") == dash &&
                            location.find_first_not_of("0123456789.", dash + 1) == std::string::npos;
    if (!kernelName) return location;
    return "bus " + location.substr(0, dash) + ", port " + location.substr(dash + 1) + " (" + location + ")";
}

std::string Quoted(const std::string& text, ShellQuoting quoting) {
    // Empty text counts as plain and comes back empty, which makes the caller leave out the name
    // line.
    const bool plain = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                              "._:=/+@%,-") == std::string::npos;
    if (plain) return text;
    // cmd.exe has no way to quote a double quote inside quotes: no hint then.
    if (quoting == ShellQuoting::Windows) return text.find('"') == std::string::npos ? "\"" + text + "\"" : "";
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void Line(std::string& out, const char* key, const std::string& value) {
    if (!value.empty()) out += std::string("  ") + key + ": " + PrintableText(value) + "\n";
}
} // namespace

std::string PortListingText(const std::vector<TPortDirectoryEntry>& entries, ShellQuoting quoting) {
    // In the port list's order (COM3 before COM10).
    std::vector<const TPortDirectoryEntry*> sorted;
    for (const auto& e : entries) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        return ComparePortNames(COMPPORT_NMAE(a->comName), COMPPORT_NMAE(b->comName)) < 0;
    });
    std::string out;
    for (const auto* entry : sorted) {
        const TPortDirectoryEntry& e = *entry;
        const TSerialDevice& d = e.device;
        out += PrintableText(PortEntryText({e.comName, e.description, d.serialNumber})) + "\n";
        Line(out, "device", e.path);
        Line(out, "friendly name", d.friendlyName);
        // An id of -1 is the unset default. Without both ids the whole line is left out, the
        // interface included.
        if (d.vendorId >= 0 && d.productId >= 0) {
            std::string usb = Hex4(d.vendorId) + ":" + Hex4(d.productId);
            if (d.interfaceNumber >= 0) usb += ", interface " + std::to_string(d.interfaceNumber);
            Line(out, "usb", usb);
        }
        Line(out, "manufacturer", d.manufacturer);
        Line(out, "product", d.product);
        Line(out, "serial number", d.serialNumber);
        Line(out, "location", LocationText(d.location));
        Line(out, "location path", d.locationPath);
        for (const auto& link : d.links)
            Line(out,
                 link.find("/by-id/") != std::string::npos     ? "by-id"
                 : link.find("/by-path/") != std::string::npos ? "by-path"
                                                               : "link",
                 link);
        // The shortest name that is this port alone and stays when the
        // adapter is plugged in again: its serial number, else its place.
        std::string stable = AdapterNameFor(e, entries);
        for (const auto& link : d.links)
            if (stable.empty() && link.find("/by-path/") != std::string::npos) stable = link;
        // The first link is the last resort, used when there is neither a unique adapter name nor
        // a by-path link.
        if (stable.empty() && !d.links.empty()) stable = d.links.front();
        // A name that escaping would alter is dropped, since the escaped text would no longer be
        // the port's name.
        const std::string name = Quoted(PrintableText(stable) == stable ? stable : std::string(), quoting);
        if (!name.empty()) out += "  name: --port " + name + "\n";
    }
    return out;
}
