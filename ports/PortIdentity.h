// Naming a port by what it is rather than by its number: a COM name, a
// device path (a stable link such as /dev/serial/by-id/... or
// /dev/serial/by-path/... included), or a USB adapter's serial number
// ("usb-serial=A10K4XYZ", with ":N" for the USB interface of a multi-port
// adapter: its ports share one serial number). The match is made against the
// port directory as it stands, and can be made again whenever the ports may
// have changed (an adapter plugged in or pulled).
#pragma once

#include "PortDirectory.h"

#include <optional>
#include <string>
#include <vector>

struct TPortName {
    enum Kind { ComName, DevicePath, UsbSerial };
    Kind kind = ComName;
    std::string text;   // as the person gave it
    std::string serial; // UsbSerial: everything after "usb-serial="
    // UsbSerial: the serial number and interface of a trailing ":N" (the
    // serial number then without it); interface -1 without one.
    std::string serialBeforeInterface;
    int interfaceNumber = -1;
};

// The prefix of a name by serial number.
inline constexpr const char* UsbSerialPrefix = "usb-serial=";

// True for a text the person means as an adapter's name (usb-serial=...).
bool IsAdapterName(const std::string& text);
// True for a path among the system's stable names of serial ports (a folder
// serial/by-id or serial/by-path on its way): such a path that leads to no
// port means the adapter is not there.
bool IsStableLinkPath(const std::string& path);

// Reads a --port value: "usb-serial=..." (refused when the serial number is
// empty), a path (starting with '/'), or else a COM name (what it holds is
// checked where COM names are read). nullopt with `error` on a refusal.
std::optional<TPortName> ParsePortName(const std::string& text, std::string& error);

struct TPortMatch {
    enum Kind { None, One, Several };
    Kind kind = None;
    // Every port the name matches, in the directory's order.
    std::vector<TPortDirectoryEntry> candidates;
};

// Matches a name against the directory. A COM name matches its entry
// (letter case aside); a path matches the port whose device path or stable
// link it is, or whose device path `realPath` is (the path with every link
// followed, as the system resolves it; empty when it leads nowhere); a
// serial number matches every USB port whose adapter reports it (ASCII
// letter case aside: Windows keeps serial numbers in upper case), and with
// an interface only that interface's port. A serial number that itself
// ends in ":digits" is taken whole when some adapter reports it so.
TPortMatch MatchPortName(const TPortName& name, const std::vector<TPortDirectoryEntry>& entries,
                         const std::string& realPath = {});

// The shortest name that matches this entry alone among `entries`: its
// adapter's serial number, with its interface where the adapter has
// several ports; empty when neither names it alone (no serial number, or
// two adapters reporting the same one) or the serial number holds
// characters a person cannot type.
std::string AdapterNameFor(const TPortDirectoryEntry& entry, const std::vector<TPortDirectoryEntry>& entries);

// A text from a device made safe to print on a terminal: control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become \xNN, so a
// product string cannot move the cursor or change the terminal's state.
std::string PrintableText(const std::string& text);

// Why a name was refused for matching several ports, naming each of them.
std::string SeveralPortsText(const TPortName& name, const TPortMatch& match);
