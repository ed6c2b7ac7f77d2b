// The machine's serial ports as the operating system lists them, without Qt,
// named by the port directory, for the port list and for opening "COMn"
// names (the resolver of the OS serial backends and of the port lock).
//
// Linux: every terminal in /sys/class/tty that has a device behind it and a
// node in /dev (UARTs, USB adapters ttyUSB*/ttyACM*, ...), leaving out the
// placeholder UARTs the kernel names ttyS* without any hardware (their
// serial-core "type" is 0); a USB adapter is described by its product and
// manufacturer strings. Pseudo-terminals come in only as explicit entries.
// Windows: the present devices of the COM-port interface class (SetupAPI,
// with the "PortName" of their device key and their description), then every
// further COM name in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (ports without a
// device of that class: Wine's, a driver's own). Only COM names, each opened
// as "\\.\COMn"; the directory leaves out numbers beyond COM255.
#pragma once

#include "EnumCom.h"
#include "PortDirectory.h"

#include <string>
#include <utility>
#include <vector>

class OsPortSource : public IComPortSource {
  public:
    // explicitEntries: parsed --port-map / ZK4_PORT_MAP entries.
    explicit OsPortSource(std::vector<std::pair<std::string, std::string>> explicitEntries = {})
        : explicit_(std::move(explicitEntries)) {}

    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override;

    // Lists the system's devices and rebuilds the directory.
    void Refresh();
    const TPortDirectory& Directory() const { return directory_; }
    const std::vector<TSerialDevice>& Devices() const { return devices_; }

    // What the serial backend opens for a COM name (refreshing once when
    // unknown): a device path, or "\\.\COMn" on Windows. Empty when the
    // name is not in the directory.
    std::string Resolve(const std::string& comName);

  private:
    std::vector<std::pair<std::string, std::string>> explicit_;
    std::vector<TSerialDevice> devices_;
    TPortDirectory directory_;
};

// The system's serial devices, in the system's order.
std::vector<TSerialDevice> ListSerialDevices();

#ifndef _WIN32
// The Linux listing over a given sysfs class folder and device folder
// ("/sys/class/tty", "/dev"), sorted by path.
std::vector<TSerialDevice> ListSerialDevicesIn(const std::string& ttyClassDir, const std::string& devDir);
#endif

// The explicit entries from a --port-map value, or else from ZK4_PORT_MAP;
// on a malformed text returns false and says why.
bool ReadPortMap(const std::string& optionValue, std::vector<std::pair<std::string, std::string>>& out,
                 std::string& error);
