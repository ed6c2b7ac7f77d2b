/*
 * Drives one serial port with blocking Win32 calls and turns the driver's answers into the
 * callbacks error, rxChar and lost. Open attaches the port to the host as its last step; the host
 * then calls WaitForInput and DeliverInput. Read, Write and Queued make no callbacks: they note
 * line errors in pendingErrors_ and a dead device in gone_, and DeliverInput reports both. A byte
 * read by WaitForInput sits in held_ and is older than the driver's queue, so Read hands it out
 * first.
 */
#include "Win32SerialBackend.h"
#include "OpenFailure.h"
#include "Win32SerialNames.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace {
// The first call measures, the second fills. The explicit length keeps a terminator out of the
// count; empty text returns early because the call rejects a length of 0. A failed conversion
// gives an empty string.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::string Utf8(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, s.data(), n, nullptr, nullptr);
    return s;
}

// "Windows error 21: The device is not ready." in the system's language.
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence the LocalFree below.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = "Windows error " + std::to_string(code);
    if (n > 0 && buffer) {
        std::string message = Utf8(buffer, int(n));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
            message.pop_back();
        if (!message.empty()) text += ": " + message;
    }
    if (buffer) LocalFree(buffer);
    return text;
}

HANDLE H(void* h) { return static_cast<HANDLE>(h); }

// Several flags can arrive in one answer, so each is tested by itself: CE_FRAME with CE_BREAK
// gives ceFrame | ceBreak.
unsigned LineErrorsOf(DWORD errors) {
    unsigned bits = 0;
    if (errors & CE_FRAME) bits |= ceFrame;
    if (errors & CE_RXPARITY) bits |= ceRxParity;
    if (errors & CE_OVERRUN) bits |= ceOverrun;
    if (errors & CE_BREAK) bits |= ceBreak;
    if (errors & CE_RXOVER) bits |= ceRxOver;
    if (errors & CE_TXFULL) bits |= ceTxFull;
    if (errors & CE_MODE) bits |= ceMode;
    return bits;
}
} // namespace

Win32SerialBackend::Win32SerialBackend(ISerialInputHost* host, std::function<std::string(const std::string&)> resolve)
    : host_(host), resolve_(std::move(resolve)) {}

Win32SerialBackend::~Win32SerialBackend() { Close(); }

bool Win32SerialBackend::Open(const std::string& portName, const TLineSettings& line, std::string& error) {
    Close();
    openFailureReason_.clear();
    // Must be set before SetReadTimeout runs, which works out the write time-outs from line_.baud.
    line_ = line;
    rts_ = dtr_ = false; // the legacy component opens with both lines disabled
    std::string target = resolve_ ? resolve_(portName) : std::string();
    if (target.empty()) target = portName;
    const std::string path = WindowsPortPath(target);
    if (path.empty()) {
        error = "no such port";
        openFailureReason_ = ReasonForOpenFailure(ENOENT, portName, {});
        return false;
    }
    const std::string label = WindowsPortLabel(path);

    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken at once, since a later system call may overwrite the last error.
        const DWORD code = GetLastError();
        error = ErrorText(code);
        openFailureReason_ = ReasonForOpenFailure(OpenFailureOfWindowsError(code, TWin32OpenStep::Create), label, {});
        return false;
    }
    // Asks on the local handle while handle_ is still null, so a name that opens but is no serial
    // port is dropped without touching the open state.
    DCB probe{};
    probe.DCBlength = sizeof probe;
    if (!GetCommState(h, &probe)) {
        const DWORD code = GetLastError();
        CloseHandle(h);
        error = ErrorText(code);
        openFailureReason_ =
            ReasonForOpenFailure(OpenFailureOfWindowsError(code, TWin32OpenStep::CommState), label, {});
        return false;
    }
    // ApplyDcb and SetReadTimeout work on handle_, so it is set before them and taken back if
    // either fails.
    handle_ = h;
    path_ = path;
    gone_ = false;
    goneCode_ = 0;
    pendingErrors_ = 0;
    held_.clear();
    // Zero means no time-out is in force; a leftover 10 would make SetReadTimeout(10) skip the new
    // handle.
    readTimeout_ = 0;
    (void)SetupComm(h, 16384, 4096);
    uint32_t code = 0;
    if (!ApplyDcb(line, code) || !SetReadTimeout(10)) {
        // Still 0 when ApplyDcb succeeded and it was the time-out call that failed.
        if (code == 0) code = GetLastError();
        CloseHandle(h);
        handle_ = nullptr;
        path_.clear();
        error = ErrorText(code);
        // The port has already answered as a serial port, so ENOTTY would mislead here: a refused
        // setting gives 0, and only a vanished device keeps its reason.
        openFailureReason_ =
            ReasonForOpenFailure(OpenFailureOfWindowsError(code, TWin32OpenStep::CommState) == ENODEV ? ENODEV : 0,
                                 label, {});
        return false;
    }
    // What arrived before this open belongs to no exchange of this run.
    PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    DWORD errors = 0;
    ClearCommError(h, &errors, nullptr);
    if (host_) host_->AttachInput(this);
    return true;
}

// Starts from the driver's current DCB so that members not named here keep their values. Sets
// `code` only on failure, which Open relies on.
bool Win32SerialBackend::ApplyDcb(const TLineSettings& line, uint32_t& code) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(H(handle_), &dcb)) {
        code = GetLastError();
        return false;
    }
    const bool hardware = line.flow == TFlowControl::fcHardware;
    const bool software = line.flow == TFlowControl::fcSoftware;
    dcb.BaudRate = line.baud;
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    switch (line.parity) {
    case TParityBits::prOdd: dcb.Parity = ODDPARITY; break;
    case TParityBits::prEven: dcb.Parity = EVENPARITY; break;
    case TParityBits::prMark: dcb.Parity = MARKPARITY; break;
    case TParityBits::prSpace: dcb.Parity = SPACEPARITY; break;
    default: dcb.Parity = NOPARITY; break;
    }
    dcb.fBinary = TRUE;
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = FALSE;
    // The lines stay as the tool last set them: a rate changed while open
    // must not drop DTR behind its back.
    dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = software;
    dcb.fInX = software;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A line error must not stop every later read until it is cleared.
    dcb.fAbortOnError = FALSE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    // Against the 16384-byte queue asked for in Open, the sender is stopped when fewer than 512
    // bytes are free and released once the queue has drained below 2048.
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    if (!SetCommState(H(handle_), &dcb)) {
        code = GetLastError();
        return false;
    }
    return true;
}

// Skips the system call when the wait is unchanged, as it is through a run of equal reply waits.
// readTimeout_ is updated only on success, so a failed change is tried again.
bool Win32SerialBackend::SetReadTimeout(uint32_t ms) {
    if (ms == readTimeout_) return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = ms;
    // A write held back by flow control gives up rather than hang the run:
    // twice its time at the line's rate, and two seconds more.
    t.WriteTotalTimeoutMultiplier = 2 * (10000 / (line_.baud ? line_.baud : 9600) + 1);
    // At 1200 bit/s the multiplier is 2 * (8 + 1) = 18 ms a byte, where ten bits take about 8.3
    // ms; 100 bytes may thus take 1800 + 2000 ms.
    t.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(H(handle_), &t)) return false;
    readTimeout_ = ms;
    return true;
}

// May be called repeatedly or on a port that never opened. Detaches first, so the host no longer
// refers to this port when the handle goes.
void Win32SerialBackend::Close() {
    if (host_) host_->DetachInput(this);
    if (!handle_) return;
    CloseHandle(H(handle_));
    handle_ = nullptr;
    path_.clear();
    held_.clear();
    gone_ = false;
}

void Win32SerialBackend::Apply(const TLineSettings& line) {
    line_ = line;
    if (!handle_) return;
    uint32_t code = 0;
    if (!ApplyDcb(line, code)) {
        if (OpenFailureOfWindowsError(code, TWin32OpenStep::CommState) == ENODEV)
            MarkGone(code);
        else
            pendingErrors_ |= ceMode; // the driver refused the mode (a rate it cannot make)
    }
    // SetReadTimeout returns early on an equal value, so the stored one is cleared to force the
    // call and then put back.
    const uint32_t keep = readTimeout_;
    readTimeout_ = 0; // the write time-outs follow the rate
    SetReadTimeout(keep ? keep : 10);
}

// Returns the bytes the driver took, even when the call failed. A lost device is only marked here;
// DeliverInput reports it later.
int Win32SerialBackend::Write(const uint8_t* data, int count) {
    if (!handle_ || gone_ || count <= 0) return 0;
    DWORD written = 0;
    if (!WriteFile(H(handle_), data, DWORD(count), &written, nullptr)) {
        const DWORD code = GetLastError();
        if (WindowsErrorMeansGone(code)) MarkGone(code);
        return int(written);
    }
    // The frame is on its way before the reply wait starts.
    if (!FlushFileBuffers(H(handle_))) {
        const DWORD code = GetLastError();
        if (WindowsErrorMeansGone(code)) MarkGone(code);
    }
    return int(written);
}

// ClearCommError also resets the driver's error flags, so they are gathered in pendingErrors_ or
// they would be lost. Const callers need this, hence the mutable members.
int Win32SerialBackend::Queued() const {
    if (!handle_) return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(H(handle_), &errors, &status)) {
        MarkGone(GetLastError());
        return -1;
    }
    pendingErrors_ |= LineErrorsOf(errors);
    return int(status.cbInQue);
}

// With one byte held, three queued and count 8, copies the held byte, reads min(7, 3) = 3 more and
// returns 4. Held bytes are still handed out after the device has gone.
int Win32SerialBackend::Read(uint8_t* data, int count) {
    if (!handle_ || count <= 0) return 0;
    int got = 0;
    const int fromHeld = std::min(count, int(held_.size()));
    if (fromHeld > 0) {
        std::copy_n(held_.begin(), fromHeld, data);
        held_.erase(held_.begin(), held_.begin() + fromHeld);
        got = fromHeld;
    }
    if (got == count || gone_) return got;
    const int queued = Queued();
    // A vanished device gives -1, which makes `want` negative and ends the read with what was
    // held.
    const int want = std::min(count - got, queued);
    if (want <= 0) return got;
    DWORD n = 0;
    if (!ReadFile(H(handle_), data + got, DWORD(want), &n, nullptr)) {
        const DWORD code = GetLastError();
        if (WindowsErrorMeansGone(code)) MarkGone(code);
    }
    return got + int(n);
}

int Win32SerialBackend::InputCount() const {
    if (!handle_) return 0;
    const int queued = gone_ ? 0 : Queued();
    return int(held_.size()) + std::max(queued, 0);
}

// The modem lines are asked for, not required: Wine's pseudo-terminals have
// none (ERROR_NOT_SUPPORTED), and with hardware flow control RTS belongs to
// the driver.
void Win32SerialBackend::SetRTS(bool on) {
    if (!handle_ || line_.flow == TFlowControl::fcHardware) return;
    rts_ = on;
    (void)EscapeCommFunction(H(handle_), on ? SETRTS : CLRRTS);
}

void Win32SerialBackend::SetDTR(bool on) {
    if (!handle_) return;
    dtr_ = on;
    (void)EscapeCommFunction(H(handle_), on ? SETDTR : CLRDTR);
}

// True means there is something to act on: input, or a lost device for DeliverInput to report. A
// wait of 0 only polls.
bool Win32SerialBackend::WaitForInput(uint32_t ms) {
    if (!handle_) return false;
    if (gone_ || !held_.empty()) return true;
    const int queued = Queued();
    if (queued != 0) return true; // bytes, or the device gone (-1)
    if (ms == 0) return false;
    if (!SetReadTimeout(ms)) {
        MarkGone(GetLastError());
        return true;
    }
    uint8_t byte = 0;
    DWORD n = 0;
    if (!ReadFile(H(handle_), &byte, 1, &n, nullptr)) {
        const DWORD code = GetLastError();
        if (WindowsErrorMeansGone(code)) {
            MarkGone(code);
            return true;
        }
    }
    if (n == 1) {
        // held_ was empty on entry, so it never holds more than this one byte.
        held_.push_back(byte);
        return true;
    }
    // Nothing within the time, or (under Wine) a device that has gone: only
    // ClearCommError tells them apart.
    return Queued() != 0;
}

void Win32SerialBackend::DeliverInput() {
    if (!handle_) return;
    // Comes first because InputCount also asks the driver, which collects new line errors and
    // notices a vanished device.
    const int waiting = InputCount();
    if (const unsigned errors = pendingErrors_; errors) {
        // Cleared before the callback so that a nested DeliverInput does not report the same
        // errors again; the handler may also close the port, hence the check after it.
        pendingErrors_ = 0;
        if (error) error(errors);
        if (!handle_) return;
    }
    if (waiting > 0 && rxChar) rxChar(waiting);
    // Last, so that input already received is announced before the loss closes the port.
    if (handle_ && gone_) ReportLost();
}

// Keeps the first code, the one nearest the cause; later failures on the dead handle change
// nothing.
void Win32SerialBackend::MarkGone(uint32_t code) const {
    if (gone_) return;
    gone_ = true;
    goneCode_ = code;
}

void Win32SerialBackend::ReportLost() {
    // What the system said goes to the debug display only.
    const std::string why = ErrorText(goneCode_);
    if (lost)
        lost(why); // closes the port through TComPort
    else
        Close();
    // If the handler left the port open, closing it here resets gone_ and keeps the loss from
    // being reported again.
    if (handle_) Close();
}
