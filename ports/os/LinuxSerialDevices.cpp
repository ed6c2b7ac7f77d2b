// Serial devices from sysfs: what QSerialPortInfo lists on Linux, found
// without udev.
#include "OsPortSource.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// An attribute file that is missing or unreadable gives an empty string, so callers need no check
// of their own before reading an optional one.
std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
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

// The USB device above a terminal's device (the folder with idVendor), if any.
std::string UsbDeviceOf(std::string dir) {
    // Climbs one folder per pass, for instance from .../1-1/1-1:1.0/ttyUSB0 to .../1-1, where
    // idVendor stands. This needs the resolved path, because cutting a /sys/class link would not
    // lead to the device's parents. The depth limit also ends the loop for a path without a slash.
    for (int depth = 0; depth < 8 && dir.size() > 1; ++depth) {
        if (Exists(dir + "/idVendor")) return dir;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return {};
}
} // namespace

std::vector<TSerialDevice> ListSerialDevicesIn(const std::string& ttyClassDir, const std::string& devDir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(ttyClassDir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order. The sort compares text, so ttyS10 comes before ttyS2.
    std::sort(names.begin(), names.end());
    std::vector<TSerialDevice> out;
    for (const auto& name : names) {
        const std::string entry = ttyClassDir + "/" + name;
        // Virtual terminals, consoles and pseudo-terminals have no device.
        const std::string device = RealPath(entry + "/device");
        if (device.empty()) continue;
        // A UART the kernel reserves a name for without any hardware.
        if (Exists(entry + "/type") && ReadLine(entry + "/type") == "0") continue;
        const std::string path = devDir + "/" + name;
        if (!Exists(path)) continue;
        TSerialDevice d;
        d.path = path;
        d.name = name;
        // A device that is not on USB is still listed, with its descriptive fields left at their
        // defaults.
        if (const std::string usb = UsbDeviceOf(device); !usb.empty()) {
            d.description = ReadLine(usb + "/product");
            d.manufacturer = ReadLine(usb + "/manufacturer");
            d.serialNumber = ReadLine(usb + "/serial");
            d.vendorId = Hex(ReadLine(usb + "/idVendor"));
            d.productId = Hex(ReadLine(usb + "/idProduct"));
        }
        out.push_back(d);
    }
    return out;
}

std::vector<TSerialDevice> ListSerialDevices() { return ListSerialDevicesIn("/sys/class/tty", "/dev"); }
