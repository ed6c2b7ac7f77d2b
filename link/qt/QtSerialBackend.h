// QSerialPort behind TComPort: real serial ports and pseudo-terminals.
#pragma once

#include "ComPort.h"
#include "OpenFailure.h"

#include <QSerialPort>
#include <QString>

#include <functional>
#include <string>

class QtClock;

class QtSerialBackend : public ComBackend {
  public:
    // resolve: turns a port name of the core ("COM3") into what QSerialPort
    // opens (a system name or a device path). A name that is already a path
    // is opened as it is.
    explicit QtSerialBackend(QtClock* clock, std::function<QString(const std::string&)> resolve = {});
    ~QtSerialBackend() override;

    bool Open(const std::string& portName, const TLineSettings& line, std::string& error) override;
    void Close() override;
    bool IsOpen() const override;
    void Apply(const TLineSettings& line) override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* data, int count) override;
    int InputCount() const override;
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;
    std::string OpenFailureReason() const override { return openFailureReason_; }

    QSerialPort& Port() { return port_; }

  private:
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError e);

    QtClock* clock_;
    std::function<QString(const std::string&)> resolve_;
    QSerialPort port_;
    std::string openFailureReason_;
};
