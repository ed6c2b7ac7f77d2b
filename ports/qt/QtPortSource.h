// The machine's serial ports through QSerialPortInfo, named by the port
// directory, for the port list and for opening "COMn" names.
#pragma once

#include "EnumCom.h"
#include "PortDirectory.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

class QtPortSource : public IComPortSource {
  public:
    // explicitEntries: parsed --port-map / ZK4_PORT_MAP entries.
    explicit QtPortSource(std::vector<std::pair<std::string, std::string>> explicitEntries = {})
        : explicit_(std::move(explicitEntries)) {}

    std::unique_ptr<std::vector<COMPPORT_NMAE>> PresentPorts() override;

    // Lists the platform's devices and rebuilds the directory.
    void Refresh();
    const TPortDirectory& Directory() const { return directory_; }
    const std::vector<TSerialDevice>& Devices() const { return devices_; }

    // What QSerialPort opens for a COM name (refreshing once when unknown);
    // empty when there is no such port.
    QString Resolve(const std::string& comName);

  private:
    std::vector<std::pair<std::string, std::string>> explicit_;
    std::vector<TSerialDevice> devices_;
    TPortDirectory directory_;
};

// The explicit entries from a --port-map value, or else ZK4_PORT_MAP; on a
// malformed text returns false and says why.
bool ReadPortMap(const QString& optionValue, std::vector<std::pair<std::string, std::string>>& out, QString& error);
