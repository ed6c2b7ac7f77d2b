/*
 * Builds the table that gives serial devices their port names and finds the device path behind
 * such a name. ParsePortMap turns the map text into pairs of name and path, and either build
 * method puts such pairs in first through AddExplicit, which also empties the old table. The
 * listed devices follow, checked with Taken and PathListed against entries_, so that explicit
 * entries win and no name is used twice. PathOf then searches the finished table.
 */
#include "PortDirectory.h"
#include "EnumCom.h"

#include <algorithm>
#include <cctype>

namespace {
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// COM names the controller can open: its port numbers are one byte.
std::optional<int> ComNumber(const std::string& name) {
    if (name.size() < 4) return std::nullopt;
    std::string prefix = name.substr(0, 3);
    for (auto& c : prefix) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (prefix != "COM") return std::nullopt;
    try {
        // PortNumberOf throws on text that is not a number or does not fit an int; the catch turns
        // both into no value, so callers need no exception handling of their own. Leading zeros
        // pass: COM05 gives 5.
        const int n = PortNumberOf(name);
        if (n < 1 || n > 255) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A system name "COM" + a number the controller cannot open (beyond one byte).
bool BeyondPortNumbers(const std::string& name) {
    // Only digits may follow the prefix, so COM300 is caught but a device path is not. A number
    // too long for an int counts too, because ComNumber then gives no value.
    if (name.size() < 4 || name.find_first_not_of("0123456789", 3) != std::string::npos) return false;
    std::string prefix = name.substr(0, 3);
    for (auto& c : prefix) c = char(std::toupper(static_cast<unsigned char>(c)));
    return prefix == "COM" && !ComNumber(name);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "ttyUSB3" with prefix "ttyUSB" -> 3.
std::optional<int> Suffix(const std::string& base, const std::string& prefix) {
    if (base.size() <= prefix.size() || base.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string digits = base.substr(prefix.size());
    // At most three digits are taken, so stoi cannot overflow; the size test above has already
    // ruled out an empty suffix.
    if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(digits);
}

std::string Described(const TSerialDevice& d) {
    std::string text = !d.description.empty() ? d.description : d.manufacturer;
    return text.empty() ? d.path : text + " " + d.path;
}
} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> TPortDirectory::ParsePortMap(const std::string& text,
                                                                                             std::string& error) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string item = Trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        // Past the last item pos goes to size + 1, which ends the loop. After a trailing comma pos
        // equals the size, so one more empty item is read and skipped.
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "port map entry '" + item + "' is not NAME=PATH";
            return std::nullopt;
        }
        const std::string name = Trim(item.substr(0, eq));
        const std::string path = Trim(item.substr(eq + 1));
        const auto n = ComNumber(name);
        if (!n) {
            error = "port map entry '" + item + "': the name must be COM1 to COM255";
            return std::nullopt;
        }
        if (path.empty()) {
            error = "port map entry '" + item + "' has no path";
            return std::nullopt;
        }
        // The name is rebuilt from its number, so com05 and COM5 both become COM5 and the second
        // is reported as a duplicate.
        const std::string com = "COM" + std::to_string(*n);
        if (std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == com; })) {
            error = "port map names " + com + " twice";
            return std::nullopt;
        }
        out.emplace_back(com, path);
    }
    return out;
}

bool TPortDirectory::Taken(const std::string& comName) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.comName == comName; });
}

bool TPortDirectory::PathListed(const std::string& path) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.path == path; });
}

void TPortDirectory::AddExplicit(const std::vector<std::pair<std::string, std::string>>& explicitEntries) {
    entries_.clear();
    for (const auto& [name, path] : explicitEntries)
        if (!Taken(name)) {
            TSerialDevice d;
            d.path = path;
            entries_.push_back({name, path, path, d});
        }
}

void TPortDirectory::BuildFromPaths(const std::vector<std::pair<std::string, std::string>>& explicitEntries,
                                    const std::vector<TSerialDevice>& devices) {
    AddExplicit(explicitEntries);
    std::vector<const TSerialDevice*> others;
    for (const auto& d : devices) {
        if (d.path.empty() || PathListed(d.path)) continue;
        const std::string base = BaseName(d.path);
        std::optional<int> number;
        // Each of the three prefixes has a block of 32 numbers: ttyS0 to ttyS31 give COM1 to
        // COM32, ttyUSB starts at COM33 and ttyACM at COM65. The limit keeps a block from running
        // into the next; ttyUSB32 would otherwise become COM65, the number of ttyACM0.
        if (auto k = Suffix(base, "ttyS"); k && *k < 32)
            number = *k + 1;
        else if (auto k2 = Suffix(base, "ttyUSB"); k2 && *k2 < 32)
            number = 33 + *k2;
        else if (auto k3 = Suffix(base, "ttyACM"); k3 && *k3 < 32)
            number = 65 + *k3;
        const std::string com = number ? "COM" + std::to_string(*number) : "";
        // When the fixed number is already held, the device moves to the free numbers: with COM33
        // mapped to another path, ttyUSB0 is placed from COM97 on.
        if (number && !Taken(com))
            entries_.push_back({com, d.path, Described(d), d});
        else
            others.push_back(&d);
    }
    std::sort(others.begin(), others.end(), [](const auto* a, const auto* b) { return a->path < b->path; });
    // The fixed blocks end at COM96. A number just given out counts as taken on the next turn,
    // which moves next forward.
    int next = 97;
    for (const auto* d : others) {
        while (next <= 255 && Taken("COM" + std::to_string(next))) ++next;
        if (next > 255) break; // the controller cannot open numbers beyond one byte
        entries_.push_back({"COM" + std::to_string(next), d->path, Described(*d), *d});
    }
}

void TPortDirectory::BuildFromSystemNames(const std::vector<std::pair<std::string, std::string>>& explicitEntries,
                                          const std::vector<TSerialDevice>& devices) {
    AddExplicit(explicitEntries);
    for (const auto& d : devices) {
        // A device whose name cannot be read keeps its own path as its name,
        // never another device's name.
        const std::string name = d.name.empty() ? d.path : d.name;
        if (name.empty() || Taken(name) || PathListed(d.path)) continue;
        // COM256 and up are left out: scanned, they would be cut to a byte
        // and found as another port.
        if (BeyondPortNumbers(name)) continue;
        entries_.push_back({name, d.path, d.description, d});
    }
}

// The match is exact, letter case included. Names are unique in the table, so the first hit is the
// only one.
std::string TPortDirectory::PathOf(const std::string& comName) const {
    for (const auto& e : entries_)
        if (e.comName == comName) return e.path;
    return "";
}
