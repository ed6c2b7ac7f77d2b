// Listing the machine's COM ports for the open-port dialog.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// One enumerated port.
struct COMPPORT_NMAE {
    COMPPORT_NMAE(std::string portName = {}, std::string deviceDesc = {}, std::string serialNumber = {})
        : PortName(std::move(portName)), DeviceDesc(std::move(deviceDesc)), SerialNumber(std::move(serialNumber)) {}
    std::string PortName;   // "COM3"
    std::string DeviceDesc; // the driver's description; may be empty
    std::string SerialNumber; // a USB adapter's serial number; empty when the system gives none
};

// Where the ports come from: the platform's serial device list.
class IComPortSource {
  public:
    virtual ~IComPortSource() = default;
    // The present serial ports, in the platform's order; null when the
    // platform could not be asked.
    virtual std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() = 0;
};

class TEnumCom {
  public:
    explicit TEnumCom(IComPortSource& source) : source_(source) {}

    // Fills the list from the source and sorts it; returns the number of
    // devices visited.
    int EnumComPorts();
    void AddPort(const std::string& portName, const std::string& description, const std::string& serialNumber = {});
    void SortPorts();
    void ClearPorts() { Ports.clear(); }

    std::vector<COMPPORT_NMAE> Ports;

  private:
    IComPortSource& source_;
};

// COM3 sorts as COM03: one-digit numbers before two-digit ones; otherwise a
// case-insensitive comparison by character code.
int ComparePortNames(const COMPPORT_NMAE& a, const COMPPORT_NMAE& b);

// "COM12" -> 12. Throws std::invalid_argument when the text from the fourth
// character on is not a decimal number.
int PortNumberOf(const std::string& portName);

// The port number of an open-port dialog entry: the text before the first
// "(" read by PortNumberOf ("COM4(USB Serial Port (COM4))" -> 4).
int PortNumberOfEntry(const std::string& entry);

// The dialog's entry text for a record: name, "(", description, ")"; with a
// serial number, the description is followed by ", S/N " and the number
// ("COM5(USB Serial Port, S/N A10K4XYZ)"), so that two adapters of one kind
// can be told apart.
std::string PortEntryText(const COMPPORT_NMAE& port);

// The order in which the open-port dialog's sorted list shows its entries:
// by text, letter case aside (ASCII letters folded to lower case, then by
// character code). This is not the enumeration's order: COM10 comes before
// COM2 here.
bool PortEntryBefore(const std::string& a, const std::string& b);
// The entry the sorted list shows first; -1 for an empty list.
int FirstShownEntry(const std::vector<std::string>& entries);
