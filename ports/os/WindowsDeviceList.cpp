#include "WindowsDeviceList.h"

#include <cstdlib>

namespace {
std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t at = text.find(by, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

int HexOf(const std::string& text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return -1;
    return int(std::strtol(text.c_str(), nullptr, 16));
}

// "VID_0403", "PID_6001", "MI_01" among the parts of a hardware ID.
int Field(const std::vector<std::string>& parts, const std::string& key, size_t digits) {
    for (const auto& p : parts)
        if (Upper(p.substr(0, key.size())) == key) return HexOf(p.substr(key.size()), digits);
    return -1;
}

struct InstanceId {
    std::string enumerator, hardware, instance;
};
InstanceId Parse(const std::string& id) {
    const auto parts = Split(id, '\\');
    InstanceId out;
    if (parts.size() >= 1) out.enumerator = Upper(parts[0]);
    if (parts.size() >= 2) out.hardware = parts[1];
    if (parts.size() >= 3) out.instance = parts[2];
    return out;
}
} // namespace

bool IsWindowsComName(const std::string& name) {
    return name.size() >= 4 && Upper(name.substr(0, 3)) == "COM" &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::vector<TSerialDevice> SerialDevicesFromWindowsList(const std::vector<TWinComPort>& ports) {
    std::vector<TSerialDevice> out;
    for (const auto& p : ports) {
        if (!IsWindowsComName(p.portName)) continue;
        TSerialDevice d;
        d.name = p.portName;
        d.path = "\\\\.\\" + p.portName;
        d.description = p.description;
        d.friendlyName = p.friendlyName;
        d.manufacturer = p.manufacturer;
        std::vector<const TWinDeviceNode*> chain{&p.node};
        for (const auto& parent : p.parents) chain.push_back(&parent);
        const TWinDeviceNode* usbDevice = nullptr;
        int fallbackVid = -1, fallbackPid = -1;
        for (const TWinDeviceNode* node : chain) {
            const InstanceId id = Parse(node->instanceId);
            if (id.enumerator == "USB") {
                const auto parts = Split(id.hardware, '&');
                const int mi = Field(parts, "MI_", 2);
                if (mi >= 0) {
                    if (d.interfaceNumber < 0) d.interfaceNumber = mi;
                    continue;
                }
                const int vid = Field(parts, "VID_", 4), pid = Field(parts, "PID_", 4);
                if (vid < 0 || pid < 0) continue; // a hub or root hub: no adapter of ours
                d.vendorId = vid;
                d.productId = pid;
                // A generated instance (with '&') is no serial number.
                if (!id.instance.empty() && id.instance.find('&') == std::string::npos) d.serialNumber = id.instance;
                usbDevice = node;
                break;
            }
            // A vendor's bus driver names the IDs its own way (FTDIBUS\VID_0403+PID_6001+...):
            // its vendor and product are kept should no USB device follow.
            if (fallbackVid < 0) {
                const auto parts = Split(id.hardware, '+');
                fallbackVid = Field(parts, "VID_", 4);
                fallbackPid = Field(parts, "PID_", 4);
            }
        }
        if (usbDevice) {
            d.product = usbDevice->busDescription;
            d.location = usbDevice->locationInfo;
            d.locationPath = usbDevice->locationPath;
        } else if (fallbackVid >= 0 && fallbackPid >= 0) {
            d.vendorId = fallbackVid;
            d.productId = fallbackPid;
        }
        if (d.product.empty() && d.vendorId >= 0) d.product = p.node.busDescription;
        if (d.location.empty()) d.location = p.node.locationInfo;
        if (d.locationPath.empty()) d.locationPath = p.node.locationPath;
        out.push_back(d);
    }
    return out;
}
