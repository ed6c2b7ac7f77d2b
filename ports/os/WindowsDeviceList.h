// What Windows says of its COM ports, as plain data, and how a port's USB
// identity is read from it. The SetupAPI reader (WindowsSerialDevices.cpp)
// fills these records; a test gives its own (Wine lists no USB devices).
// Standard C++ only, built on every system.
//
// A USB adapter's identity is in the instance IDs of the port's device and
// of its parents, nearest first:
//   FTDIBUS\VID_0403+PID_6001+A10K4XYZA\0000   the port (FTDI's own bus driver)
//   USB\VID_0403&PID_6010&MI_01\7&2F1C0A3&0&0001  an interface of a composite device
//   USB\VID_0403&PID_6010\FT4ZK401              the USB device: its serial number
// The USB device's instance is its serial number; a device without one (or
// whose number Windows does not take as unique) gets a generated instance
// with '&' in it, which is no serial number. "MI_nn" is the interface (hex).
#pragma once

#include "PortDirectory.h"

#include <string>
#include <vector>

struct TWinDeviceNode {
    std::string instanceId;     // "USB\VID_0403&PID_6001\A10K4XYZ"
    std::string locationInfo;   // SPDRP_LOCATION_INFORMATION: "Port_#0004.Hub_#0001"
    std::string locationPath;   // the first of SPDRP_LOCATION_PATHS
    std::string busDescription; // DEVPKEY_Device_BusReportedDeviceDesc: a USB device's product string
};

// A present device of the COM-port interface class.
struct TWinComPort {
    TWinDeviceNode node;
    std::string portName;                // "PortName" of its device key; empty when it cannot be read
    std::string description;             // SPDRP_DEVICEDESC
    std::string friendlyName;            // SPDRP_FRIENDLYNAME: "USB Serial Port (COM5)"
    std::string manufacturer;            // SPDRP_MFG
    std::vector<TWinDeviceNode> parents; // nearest first, up to the root
};

// The serial devices of these ports, in their order: named by their
// "PortName" (a port without a COM name is left out: it cannot be opened),
// opened as "\\.\COMn", with their USB identity where they have one.
std::vector<TSerialDevice> SerialDevicesFromWindowsList(const std::vector<TWinComPort>& ports);

// "COM" and decimal digits, any number, any letter case.
bool IsWindowsComName(const std::string& name);
