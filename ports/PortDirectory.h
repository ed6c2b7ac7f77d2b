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
};

struct TPortDirectoryEntry {
    std::string comName;     // "COM5"
    std::string path;        // what the serial backend opens
    std::string description; // shown in the port list, with the path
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
