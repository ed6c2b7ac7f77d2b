// Serial devices from sysfs: what QSerialPortInfo lists on Linux, found
// without udev, with a USB adapter's identity (vendor, product, serial
// number, interface, the USB port it is plugged into) and the stable links
// udev made for it in /dev/serial/by-id and /dev/serial/by-path.
//
// A terminal's folder /sys/class/tty/<name> leads to its own folder under
// /sys/devices; its "device" link leads to the hardware: for a USB adapter
// the port (ttyUSBn, of usb-serial drivers) or the interface (of cdc-acm),
// whose folder holds bInterfaceNumber; the USB device above it holds
// idVendor, idProduct, manufacturer, product and serial. Any of them may be
// missing (a device without strings) or gone while it is read (an adapter
// pulled): what cannot be read stays empty.
#include "OsPortSource.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The first line of a sysfs attribute (they are short: a page at most);
// empty when it is missing or cannot be read.
std::string ReadLine(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    std::string line(buf, n > 0 ? size_t(n) : 0);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// stat follows symbolic links, so a link whose target is gone counts as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Empty when the path does not resolve, which is how the listing recognises a terminal without a
// device.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Gives -1 for empty text, trailing characters or a value above 0xFFFF; "0403" gives 1027.
int Hex(const std::string& text) {
    if (text.empty()) return -1;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 16);
    return end && *end == '\0' && v >= 0 && v <= 0xFFFF ? int(v) : -1;
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The USB device above a terminal's device (the folder with idVendor), if
// any, and the interface on the way (the folder with bInterfaceNumber).
struct UsbPlace {
    std::string device, interfaceDir;
};
UsbPlace UsbPlaceOf(std::string dir) {
    UsbPlace place;
    for (int depth = 0; depth < 8 && dir.size() > 1; ++depth) {
        if (Exists(dir + "/idVendor")) {
            place.device = dir;
            return place;
        }
        if (place.interfaceDir.empty() && Exists(dir + "/bInterfaceNumber")) place.interfaceDir = dir;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}

// Every link in <devDir>/serial/by-id and by-path, by the device it leads to.
std::map<std::string, std::vector<std::string>> StableLinks(const std::string& devDir) {
    std::map<std::string, std::vector<std::string>> byTarget;
    for (const char* kind : {"by-id", "by-path"}) {
        const std::string dir = devDir + "/serial/" + kind;
        for (const auto& name : Names(dir)) {
            const std::string link = dir + "/" + name;
            const std::string target = RealPath(link);
            if (!target.empty()) byTarget[target].push_back(link);
        }
    }
    return byTarget;
}
} // namespace

std::vector<TSerialDevice> ListSerialDevicesIn(const std::string& ttyClassDir, const std::string& devDir) {
    std::vector<TSerialDevice> out;
    std::map<std::string, std::vector<std::string>> links;
    bool linksRead = false;
    for (const auto& name : Names(ttyClassDir)) {
        const std::string entry = ttyClassDir + "/" + name;
        // Virtual terminals, consoles and pseudo-terminals have no device
        // (asked with one stat first: most terminals are such).
        if (!Exists(entry + "/device")) continue;
        const std::string device = RealPath(entry + "/device");
        if (device.empty()) continue;
        // A UART the kernel reserves a name for without any hardware.
        if (Exists(entry + "/type") && ReadLine(entry + "/type") == "0") continue;
        const std::string path = devDir + "/" + name;
        if (!Exists(path)) continue;
        TSerialDevice d;
        d.path = path;
        d.name = name;
        if (const UsbPlace usb = UsbPlaceOf(device); !usb.device.empty()) {
            d.product = ReadLine(usb.device + "/product");
            d.description = d.product;
            d.manufacturer = ReadLine(usb.device + "/manufacturer");
            d.serialNumber = ReadLine(usb.device + "/serial");
            d.vendorId = Hex(ReadLine(usb.device + "/idVendor"));
            d.productId = Hex(ReadLine(usb.device + "/idProduct"));
            d.location = BaseName(usb.device);
            if (!usb.interfaceDir.empty()) {
                const int n = Hex(ReadLine(usb.interfaceDir + "/bInterfaceNumber"));
                d.interfaceNumber = n >= 0 && n <= 0xFF ? n : -1;
            }
        }
        // The links are read once, and only when there is a port to give them to.
        if (!linksRead) {
            links = StableLinks(devDir);
            linksRead = true;
        }
        if (const auto it = links.find(RealPath(path)); it != links.end()) d.links = it->second;
        out.push_back(d);
    }
    return out;
}

std::vector<TSerialDevice> ListSerialDevicesUnder(const std::string& root) {
    const std::string base = root == "/" ? std::string() : root;
    return ListSerialDevicesIn(base + "/sys/class/tty", base + "/dev");
}

std::vector<TSerialDevice> ListSerialDevices() { return ListSerialDevicesUnder("/"); }

std::string SystemRealPath(const std::string& path) { return RealPath(path); }
