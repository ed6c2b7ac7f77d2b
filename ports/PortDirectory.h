// Port names on machines without COM ports. The core names every port
// "COM" + number; on Linux a directory maps those names to device paths:
// explicit entries first (--port-map / ZK4_PORT_MAP), then /dev/ttyS<k> as
// COM<k+1>, /dev/ttyUSB<k> as COM<33+k>, /dev/ttyACM<k> as COM<65+k>, and
// any other serial device on the next free number from COM97 in path order.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// A serial device as the platform lists it.
struct TSerialDevice {
    std::string path;        // /dev/ttyUSB0, or the system name on Windows
    std::string name;        // the platform's port name (may be empty when unreadable)
    std::string description; // the driver's description
    std::string manufacturer;
    std::string serialNumber;
    int vendorId = -1;
    int productId = -1;
    // A USB adapter's further identity, where the system gives it.
    std::string product;      // the adapter's own product string
    int interfaceNumber = -1; // the USB interface the port is (the ports of a multi-port adapter differ here)
    // Where it is plugged in: Linux the USB port's kernel name ("1-1.4": bus 1,
    // port 4 of the hub on port 1); Windows the location information
    // ("Port_#0004.Hub_#0001").
    std::string location;
    std::string locationPath; // Windows: the device's first location path
    std::string friendlyName; // Windows: the name the Device Manager shows
    // Stable names of the port: the links in /dev/serial/by-id and
    // /dev/serial/by-path that lead to it, by-id first.
    std::vector<std::string> links;
};

struct TPortDirectoryEntry {
    std::string comName;     // "COM5"
    std::string path;        // what the serial backend opens
    std::string description; // shown in the port list, with the path
    // The device as the system listed it (for an explicit entry only its path).
    TSerialDevice device;
};

class TPortDirectory {
  public:
    // "COM5=/dev/pts/3,COM6=/dev/pts/4" -> entries in order. Returns nullopt
    // and says why for a malformed text (a name that is not COM + number, an
    // empty path, a name given twice).
    static std::optional<std::vector<std::pair<std::string, std::string>>> ParsePortMap(const std::string& text,
                                                                                        std::string& error);

    // Linux naming: devices listed by the platform plus the explicit entries.
    void BuildFromPaths(const std::vector<std::pair<std::string, std::string>>& explicitEntries,
                        const std::vector<TSerialDevice>& devices);
    // Windows naming: the system's own names; a device whose name cannot be
    // read is named by its path; COM names beyond COM255 are left out (the
    // controller cannot open them). Explicit entries still come first.
    void BuildFromSystemNames(const std::vector<std::pair<std::string, std::string>>& explicitEntries,
                              const std::vector<TSerialDevice>& devices);

    const std::vector<TPortDirectoryEntry>& Entries() const { return entries_; }
    // The path behind a COM name; empty when the name is not in the directory.
    std::string PathOf(const std::string& comName) const;

  private:
    void AddExplicit(const std::vector<std::pair<std::string, std::string>>& explicitEntries);
    bool Taken(const std::string& comName) const;
    bool PathListed(const std::string& path) const;
    std::vector<TPortDirectoryEntry> entries_;
};
