// The serial ports of the desktop program on the system it runs on. Linux:
// QSerialPortInfo and QSerialPort (Qt's serial module). Windows: the
// system's own port list and the Win32 serial calls (link/os, ports/os),
// which the window's clock waits on; Qt's serial module is not used there.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include "OsPortSource.h"
using AppPortSource = OsPortSource;
#else
#include "QtPortSource.h"
using AppPortSource = QtPortSource;
#endif

class ComBackend;
class QtClock;

namespace AppPorts {
// What the serial backend opens for a COM name ("COM3"); empty when the
// system has no such port.
std::string Resolve(AppPortSource& ports, const std::string& comName);

// The serial backend for the window's controller, waiting through `clock`.
std::unique_ptr<ComBackend> MakeBackend(QtClock& clock, AppPortSource& ports);

// The explicit port-map entries from a --port-map value, or else from
// ZK4_PORT_MAP; on a malformed text returns false and says why.
bool ReadMap(const QString& optionValue, std::vector<std::pair<std::string, std::string>>& out, QString& error);
} // namespace AppPorts
