// A made-up Linux machine for the port listing: a folder laid out as the
// root of a system is, with sysfs's terminals and USB devices and udev's
// /dev/serial links, removed with the object. POSIX only (symbolic links).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace sysfsfixture {
namespace fs = std::filesystem;

// A machine's root as Linux shows it: sys/class/tty/<name> leads to the
// terminal's folder under sys/devices, whose "device" leads to the port's
// hardware; dev/ holds the nodes and udev's serial/by-id and by-path links.
class SysfsMachine {
  public:
    SysfsMachine() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("zk4-ports-" + std::to_string(random()));
        fs::create_directories(root_ / "sys" / "class" / "tty");
        fs::create_directories(root_ / "dev" / "serial" / "by-id");
        fs::create_directories(root_ / "dev" / "serial" / "by-path");
    }
    ~SysfsMachine() { fs::remove_all(root_); }
    std::string Root() const { return root_.string(); }
    std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }

    // A USB device at a port path ("1-3.1") with its attributes (missing ones left out).
    fs::path Usb(const std::string& port, const std::string& vid, const std::string& pid, const std::string& vendor,
                 const std::string& product, const std::string& serial) {
        const fs::path dir = root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1" / port;
        Write(dir / "idVendor", vid);
        Write(dir / "idProduct", pid);
        if (!vendor.empty()) Write(dir / "manufacturer", vendor);
        if (!product.empty()) Write(dir / "product", product);
        if (!serial.empty()) Write(dir / "serial", serial);
        return dir;
    }
    // A terminal whose hardware is `hardware` (a usb-serial port inside an
    // interface, an interface of cdc-acm, a platform UART), with its node.
    void Terminal(const std::string& name, const fs::path& hardware, bool node = true) {
        const fs::path own = hardware / "tty" / name;
        fs::create_directories(own);
        fs::create_directory_symlink("../..", own / "device");
        fs::create_directory_symlink(own, root_ / "sys" / "class" / "tty" / name);
        if (node) Write(root_ / "dev" / name, "");
    }
    static fs::path Interface(const fs::path& usb, int number) {
        const std::string name = usb.filename().string() + ":1." + std::to_string(number);
        Write(usb / name / "bInterfaceNumber", number < 10 ? "0" + std::to_string(number) : std::to_string(number));
        return usb / name;
    }
    void Link(const std::string& kind, const std::string& name, const std::string& target) {
        fs::create_symlink("../../" + target, root_ / "dev" / "serial" / kind / name);
    }

  private:
    fs::path root_;
};
} // namespace sysfsfixture
