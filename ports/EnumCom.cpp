/*
 * Collects port records from a source, orders them and converts between port names, numbers and
 * dialog texts. EnumComPorts takes the source's list, passes each record through AddPort into
 * Ports and then sorts the list by ComparePortNames. The free functions keep no state:
 * PortEntryText builds an entry, PortNumberOfEntry reads the number back out of it, and
 * FirstShownEntry uses the separate order of PortEntryBefore.
 */
#include "EnumCom.h"

#include <algorithm>
#include <stdexcept>

int TEnumCom::EnumComPorts() {
    auto present = source_.PresentPorts();
    // A null result leaves Ports as it was. Otherwise the records are appended to what the list
    // already holds, while the return value counts this call's records alone.
    if (!present) return 0;
    for (const auto& p : *present) AddPort(p.PortName, p.DeviceDesc, p.SerialNumber);
    SortPorts();
    return int(present->size());
}

void TEnumCom::AddPort(const std::string& portName, const std::string& description, const std::string& serialNumber) {
    Ports.push_back({portName, description, serialNumber});
}

void TEnumCom::SortPorts() {
    std::sort(Ports.begin(), Ports.end(),
              [](const COMPPORT_NMAE& a, const COMPPORT_NMAE& b) { return ComparePortNames(a, b) < 0; });
}

int ComparePortNames(const COMPPORT_NMAE& a, const COMPPORT_NMAE& b) {
    auto key = [](std::string s) {
        // A four-character name gains a zero before its last character: COM3 becomes COM03, which
        // sorts below COM10 because '0' is less than '1'.
        if (s.size() == 4) s.insert(3, "0");
        for (auto& ch : s)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        return s;
    };
    const std::string x = key(a.PortName), y = key(b.PortName);
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = int(static_cast<unsigned char>(x[i])) - int(static_cast<unsigned char>(y[i]));
        if (d != 0) return d;
    }
    return int(x.size()) - int(y.size());
}

int PortNumberOf(const std::string& portName) {
    if (portName.size() < 4) throw std::invalid_argument("'" + portName + "' is not a valid integer value");
    const std::string digits = portName.substr(3);
    size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(digits, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // For "12x" stoi uses 2 of the 3 characters, so the name is refused. Text without a number and
    // numbers too large for an int arrive here with used at 0.
    if (used != digits.size() || used == 0)
        throw std::invalid_argument("'" + digits + "' is not a valid integer value");
    return n;
}

int PortNumberOfEntry(const std::string& entry) { return PortNumberOf(entry.substr(0, entry.find('('))); }

std::string PortEntryText(const COMPPORT_NMAE& port) {
    std::string inside = port.DeviceDesc;
    if (!port.SerialNumber.empty()) inside += (inside.empty() ? "S/N " : ", S/N ") + port.SerialNumber;
    return port.PortName + "(" + inside + ")";
}

bool PortEntryBefore(const std::string& a, const std::string& b) {
    auto fold = [](char ch) {
        const unsigned char u = static_cast<unsigned char>(ch);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(x) < fold(y); });
}

int FirstShownEntry(const std::vector<std::string>& entries) {
    if (entries.empty()) return -1;
    return int(std::min_element(entries.begin(), entries.end(), PortEntryBefore) - entries.begin());
}
