// TComPort: the tool's serial port component. It keeps the line settings,
// opens and closes the port through a backend (QSerialPort for real ports and
// pseudo-terminals, a simulated line in tests) and raises the received-bytes
// and line-error events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Bit rates the component knows by name.
enum class TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

// Rate name conversion: "19200" -> br19200. A name that is not one of the
// component's rates gives br9600, the rate the component falls back to.
TBaudRate StrToBaudRate(const std::string& text);
std::string BaudRateToStr(TBaudRate rate);
uint32_t BaudRateValue(TBaudRate rate); // bits per second

enum class TParityBits { prNone = 0, prOdd = 1, prEven = 2, prMark = 3, prSpace = 4 };
enum class TFlowControl { fcNone, fcHardware, fcSoftware };

// Line errors, as a set of bits.
enum TComError : unsigned {
    ceFrame = 1u << 0,
    ceRxParity = 1u << 1,
    ceOverrun = 1u << 2,
    ceBreak = 1u << 3,
    ceIO = 1u << 4,
    ceMode = 1u << 5,
    ceRxOver = 1u << 6,
    ceTxFull = 1u << 7,
};
std::string ComErrorsToStr(unsigned errors);

// Raised by TComPort::Open when the port cannot be opened.
class EComPort : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TLineSettings {
    uint32_t baud = 9600;
    TParityBits parity = TParityBits::prNone;
    TFlowControl flow = TFlowControl::fcNone;
};

// What sits behind the component: a real port or a simulated line.
class ComBackend {
  public:
    virtual ~ComBackend() = default;
    // Opens the named port ("COM3"); on failure returns false and says why.
    virtual bool Open(const std::string& portName, const TLineSettings& line, std::string& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Applies new line settings; called while open or just before an open.
    virtual void Apply(const TLineSettings& line) = 0;
    virtual int Write(const uint8_t* data, int count) = 0;
    virtual int Read(uint8_t* data, int count) = 0;
    virtual int InputCount() const = 0;
    virtual void SetRTS(bool on) = 0;
    virtual void SetDTR(bool on) = 0;
    // After a failed Open: why, in the user's words and with what helps (a
    // port the user has no right to open); empty when the tool's own message
    // says all there is.
    virtual std::string OpenFailureReason() const { return {}; }

    // Set by the component. The backend calls them from the message pump only.
    std::function<void(int count)> rxChar;            // bytes are waiting to be read
    std::function<void(unsigned errors)> error;       // line errors
    std::function<void(const std::string& why)> lost; // the device vanished
    // A line for the debug display: what the backend did with the device
    // beyond the line settings (a driver setting it asked for). Called from
    // Open.
    std::function<void(const std::string& line)> note;
};

class TComPort {
  public:
    explicit TComPort(std::unique_ptr<ComBackend> backend);
    ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    std::string Port = "COM1";

    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate rate);
    TParityBits Parity() const { return line_.parity; }
    void SetParity(TParityBits p);
    TFlowControl FlowControl() const { return line_.flow; }
    void SetFlowControl(TFlowControl f);
    const TLineSettings& Line() const { return line_; }

    bool Connected() const;
    void Open();  // throws EComPort
    void Close(); // never throws
    int Read(uint8_t* data, int count);
    int Write(const uint8_t* data, int count);
    int InputCount() const;
    void SetRTS(bool on);
    void SetDTR(bool on);

    std::function<void(int count)> OnRxChar;
    std::function<void(unsigned errors)> OnError;
    // The device behind an open port vanished; the port is closed already.
    std::function<void(const std::string& why)> OnLost;
    // What the backend did with the device, for the debug display.
    std::function<void(const std::string& line)> OnNote;

    ComBackend& Backend() { return *backend_; }

  private:
    std::unique_ptr<ComBackend> backend_;
    TBaudRate baudRate_ = TBaudRate::br9600;
    TLineSettings line_;
};
