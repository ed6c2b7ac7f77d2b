// The port list as --list-ports prints it, in the port list's order: for
// every port its entry of the open-port dialog, then what the system says of it, one indented
// "key: value" line each (only what the system gives):
//
//   COM33(FT232R USB UART /dev/ttyUSB0, S/N A10K4XYZ)
//     device: /dev/ttyUSB0
//     usb: 0403:6001, interface 0
//     manufacturer: FTDI
//     product: FT232R USB UART
//     serial number: A10K4XYZ
//     location: bus 1, port 1.4 (1-1.4)
//     by-id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0
//     by-path: /dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0
//     name: --port usb-serial=A10K4XYZ
//
// On Windows the device is "\\.\COMn", and the friendly name, the location
// information and the location path take the place of the links. "name:"
// is the shortest name that is this port alone and outlasts a re-plug: the
// serial number (with the interface where the adapter has several ports),
// else the by-path link (two adapters that report one serial number), else
// nothing (no such line). Every
// text from a device is made printable (PrintableText).
#pragma once

#include "PortDirectory.h"

#include <string>
#include <vector>

// How the "name:" line quotes a name with characters a shell would take.
enum class ShellQuoting { Posix, Windows };

std::string PortListingText(const std::vector<TPortDirectoryEntry>& entries,
#ifdef _WIN32
                            ShellQuoting quoting = ShellQuoting::Windows
#else
                            ShellQuoting quoting = ShellQuoting::Posix
#endif
);
