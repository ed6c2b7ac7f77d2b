/*
 * Puts one port object in front of an exchangeable backend that does the actual input and output.
 * Line settings are kept here, so a change made while the port is closed takes effect at the next
 * open, and one made while it is open is applied at once. Events travel the other way, from the
 * backend through the callbacks set in the constructor to the owner's handlers. Data calls on a
 * closed port return 0 instead of failing.
 */
#include "ComPort.h"

namespace {
struct RateName {
    TBaudRate rate;
    uint32_t value;
};
constexpr RateName kRates[] = {
    {TBaudRate::br110, 110},       {TBaudRate::br300, 300},       {TBaudRate::br600, 600},
    {TBaudRate::br1200, 1200},     {TBaudRate::br2400, 2400},     {TBaudRate::br4800, 4800},
    {TBaudRate::br9600, 9600},     {TBaudRate::br14400, 14400},   {TBaudRate::br19200, 19200},
    {TBaudRate::br38400, 38400},   {TBaudRate::br56000, 56000},   {TBaudRate::br57600, 57600},
    {TBaudRate::br115200, 115200}, {TBaudRate::br128000, 128000}, {TBaudRate::br256000, 256000},
};
} // namespace

TBaudRate StrToBaudRate(const std::string& text) {
    // The text must match exactly: "115200" is found, but " 9600" or an unlisted rate falls
    // through to the 9600 default.
    for (const auto& r : kRates)
        if (text == std::to_string(r.value)) return r.rate;
    return TBaudRate::br9600;
}

uint32_t BaudRateValue(TBaudRate rate) {
    for (const auto& r : kRates)
        if (r.rate == rate) return r.value;
    return 9600;
}

std::string BaudRateToStr(TBaudRate rate) {
    // Must come before the lookup: brCustom is not in the table, so it would otherwise be shown as
    // "9600".
    if (rate == TBaudRate::brCustom) return "Custom";
    return std::to_string(BaudRateValue(rate));
}

std::string ComErrorsToStr(unsigned errors) {
    static const struct {
        unsigned bit;
        const char* text;
    } names[] = {{ceFrame, "Frame error"},         {ceRxParity, "Parity error"}, {ceOverrun, "Overrun error"},
                 {ceBreak, "Break condition"},     {ceIO, "I/O error"},          {ceMode, "Mode error"},
                 {ceRxOver, "Rx buffer overflow"}, {ceTxFull, "Tx buffer full"}};
    std::string s;
    // Texts appear in table order, and bits without an entry are ignored; ceFrame with ceOverrun
    // gives "Frame error, Overrun error".
    for (const auto& n : names) {
        if (!(errors & n.bit)) continue;
        if (!s.empty()) s += ", ";
        s += n.text;
    }
    return s;
}

TComPort::TComPort(std::unique_ptr<ComBackend> backend) : backend_(std::move(backend)) {
    // The callbacks hold `this`, so the object must stay at its address while the backend can call
    // them. Each handler is tested when its event arrives, so it may be set later or left empty.
    backend_->rxChar = [this](int count) {
        if (OnRxChar) OnRxChar(count);
    };
    backend_->error = [this](unsigned errors) {
        if (OnError) OnError(errors);
    };
    backend_->lost = [this](const std::string& why) {
        // A vanished device keeps reporting errors; close once and report once.
        if (!backend_->IsOpen()) return;
        // Closed before the handler runs, so OnLost already finds the port disconnected.
        backend_->Close();
        if (OnLost) OnLost(why);
    };
    backend_->note = [this](const std::string& line) {
        if (OnNote) OnNote(line);
    };
}

TComPort::~TComPort() { Close(); }

void TComPort::SetBaudRate(TBaudRate rate) {
    baudRate_ = rate;
    line_.baud = BaudRateValue(rate);
    if (backend_->IsOpen()) backend_->Apply(line_);
}

void TComPort::SetParity(TParityBits p) {
    line_.parity = p;
    if (backend_->IsOpen()) backend_->Apply(line_);
}

void TComPort::SetFlowControl(TFlowControl f) {
    line_.flow = f;
    if (backend_->IsOpen()) backend_->Apply(line_);
}

bool TComPort::Connected() const { return backend_->IsOpen(); }

void TComPort::Open() {
    // An open port is left as it is, even if Port has been changed since; close it first to
    // switch.
    if (backend_->IsOpen()) return;
    std::string error;
    if (!backend_->Open(Port, line_, error)) throw EComPort(Port + ": " + error);
}

void TComPort::Close() {
    if (backend_->IsOpen()) backend_->Close();
}

int TComPort::Read(uint8_t* data, int count) { return backend_->IsOpen() ? backend_->Read(data, count) : 0; }

int TComPort::Write(const uint8_t* data, int count) { return backend_->IsOpen() ? backend_->Write(data, count) : 0; }

int TComPort::InputCount() const { return backend_->IsOpen() ? backend_->InputCount() : 0; }

// Nothing is stored for a closed port, so RTS and DTR have to be set after Open, unlike the line
// settings.
void TComPort::SetRTS(bool on) {
    if (backend_->IsOpen()) backend_->SetRTS(on);
}

void TComPort::SetDTR(bool on) {
    if (backend_->IsOpen()) backend_->SetDTR(on);
}
