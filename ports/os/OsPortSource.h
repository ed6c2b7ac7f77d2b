// The machine's serial ports as the operating system lists them, without Qt,
// named by the port directory, for the port list and for opening "COMn"
// names (the resolver of the OS serial backends and of the port lock).
//
// Linux: every terminal in /sys/class/tty that has a device behind it and a
// node in /dev (UARTs, USB adapters ttyUSB*/ttyACM*, ...), leaving out the
// placeholder UARTs the kernel names ttyS* without any hardware (their
// serial-core "type" is 0); a USB adapter is described by its product and
// manufacturer strings, and known by its serial number, interface, USB port
// and its links in /dev/serial. Pseudo-terminals come in only as explicit
// entries.
// Windows: the present devices of the COM-port interface class (SetupAPI,
// with the "PortName" of their device key, their description, friendly
// name and location, and the USB identity read from their own and their
// parents' instance IDs: WindowsDeviceList.h), then every
// further COM name in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (ports without a
// device of that class: Wine's, a driver's own). Only COM names, each opened
// as "\\.\COMn"; the directory leaves out numbers beyond COM255.
#pragma once

#include "EnumCom.h"
#include "PortDirectory.h"
#include "PortIdentity.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Where the serial devices come from: the system (ListSerialDevices), or a
// made-up machine in a test (a sysfs tree under a folder, a Windows device
// list).
using SerialDeviceLister = std::function<std::vector<TSerialDevice>()>;

std::vector<TSerialDevice> ListSerialDevices();

class OsPortSource : public IComPortSource {
  public:
    // explicitEntries: parsed --port-map / ZK4_PORT_MAP entries.
    explicit OsPortSource(std::vector<std::pair<std::string, std::string>> explicitEntries = {},
                          SerialDeviceLister lister = ListSerialDevices)
        : explicit_(std::move(explicitEntries)), lister_(std::move(lister)) {}

    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override;

    // Lists the system's devices and rebuilds the directory.
    void Refresh();
    const TPortDirectory& Directory() const { return directory_; }
    const std::vector<TSerialDevice>& Devices() const { return devices_; }

    // What the serial backend opens for a COM name (refreshing once when
    // unknown): a device path, or "\\.\COMn" on Windows. Empty when the
    // name is not in the directory.
    std::string Resolve(const std::string& comName);

    // Lists the ports afresh and matches a name against them: none, one, or
    // several with every candidate (MatchPortName). A path also matches the
    // port it leads to through links. On POSIX a port is there only while
    // its device is: an explicit entry whose device is gone is no match, and
    // a path that is no listed port but exists (a pseudo-terminal) is one
    // match with no COM name (the caller names it). Cheap enough to ask
    // again at every probe of a port that is not there yet (a few dozen
    // sysfs reads on Linux; one SetupAPI enumeration on Windows).
    TPortMatch Match(const TPortName& name);

  private:
    std::vector<std::pair<std::string, std::string>> explicit_;
    SerialDeviceLister lister_;
    std::vector<TSerialDevice> devices_;
    TPortDirectory directory_;
};

// The path with every link followed, as the system opens it; empty when it
// leads nowhere (and on Windows, whose ports are COM names).
std::string SystemRealPath(const std::string& path);

#ifndef _WIN32
// The Linux listing over a given sysfs class folder and device folder
// ("/sys/class/tty", "/dev"), sorted by path; the stable links are read
// from <devDir>/serial/by-id and by-path.
std::vector<TSerialDevice> ListSerialDevicesIn(const std::string& ttyClassDir, const std::string& devDir);
// The same over a machine's root: <root>/sys/class/tty and <root>/dev.
std::vector<TSerialDevice> ListSerialDevicesUnder(const std::string& root);
#endif

// The explicit entries from a --port-map value, or else from ZK4_PORT_MAP;
// on a malformed text returns false and says why.
bool ReadPortMap(const std::string& optionValue, std::vector<std::pair<std::string, std::string>>& out,
                 std::string& error);
