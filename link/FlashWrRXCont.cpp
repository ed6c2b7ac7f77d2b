/*
 * Carries frames out through SendBytes and collects replies in a ring that the port's receive
 * event fills. That event runs inside the clock's message pump, so new bytes show up while
 * something such as PollWait pumps; callers send, wait, then take the reply with RxReadByte.
 * OpenPort empties the ring and takes the port's lock before it opens the device. A stop request
 * ties sending to waiting: SendBytes notes that it held a frame back, and PollWait then ends
 * without waiting for an answer.
 */
#include "FlashWrRXCont.h"

#include <algorithm>

namespace {
// The index order is shared with kBitRateLabels and repeated by hand in BitRateIndexOf, so a new
// rate has to go into each of them.
constexpr int32_t kBitRates[BitRateCount] = {9600, 19200, 38400, 115200};
const char* const kBitRateLabels[BitRateCount] = {"9600bps", "19.2kbps", "38.4kbps", "115.2kbps"};
const char kHex[] = "0123456789ABCDEF";
} // namespace

int32_t BitRateOfIndex(int index) { return index >= 0 && index < BitRateCount ? kBitRates[index] : 19200; }

int BitRateIndexOf(int32_t bitsPerSecond) {
    switch (bitsPerSecond) {
    case 9600: return 0;
    case 38400: return 2;
    case 115200: return 3;
    default: return 1;
    }
}

const char* BitRateLabel(int index) { return kBitRateLabels[index >= 0 && index < BitRateCount ? index : 1]; }

std::string PortNameOf(int number) { return "COM" + std::to_string(number); }

// A masked byte keeps its three characters, so the trace still shows the frame's length: bytes 01
// A5 FF with a mask of start 1, length 1 give "01 ** FF ". The count must not be negative, as it
// sizes the reserve.
std::string HexBytesMasked(const uint8_t* data, int count, TraceMask mask) {
    std::string s;
    s.reserve(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
        if (i >= mask.start && i < mask.start + mask.length) {
            s += "** ";
            continue;
        }
        s += kHex[data[i] >> 4];
        s += kHex[data[i] & 0x0F];
        s += ' ';
    }
    return s;
}

std::string HexBytes(const uint8_t* data, int count) { return HexBytesMasked(data, count, {}); }

TFlashWrRXCont::TFlashWrRXCont(Clock& clk, std::unique_ptr<ComBackend> backend, ILogPane* logPane,
                               IMessageBoxes* messages, const TProgSettings& settings)
    : clock(clk), CommX1(std::move(backend)), LogPane(logPane), Messages(messages), Settings(settings) {
    CommX1.OnRxChar = [this](int count) { CommX1RxChar(count); };
    CommX1.OnError = [this](unsigned errors) { CommX1Error(errors); };
    CommX1.OnLost = [this](const std::string& why) {
        // The device is gone: whatever appears under its name next (the
        // adapter plugged in again, another device) is no longer this run's.
        if (Ownership) Ownership->Release();
        // Said plainly; what the system reported is for the debug display.
        AddTrace("NG: " + PortLabelOf(CommX1.Port) + " の接続が切れました（機器が取り外されたか、電源が切れました）",
                 true);
        if (!why.empty()) AddTrace("  (" + why + ")", false);
    };
    CommX1.OnNote = [this](const std::string& line) { AddTrace(line, false); };
    // Device values come first: ResetImageBuffer takes the buffer's size from ImageStart and
    // ImageEnd.
    ApplyDeviceSettings(Settings.fCPUType, Settings.fROMSize);
    ConnectionFound = false;
    RewriteMode = false;
    fDispDebugInfo = false;
    fDispTxInfo = true;
    fDispRecInfo = true;
    ResetImageBuffer();
    if (Settings.Port == 0) Settings.Port = 1;
    CommX1.Port = PortNameOf(Settings.Port);
    ApplyBitRate(Settings.BaudRate);
    ApplyParityAndFlow();
}

void TFlashWrRXCont::ApplyParityAndFlow() {
    const int p = Settings.ParityBits;
    CommX1.SetParity(p >= 0 && p <= 4 ? static_cast<TParityBits>(p) : TParityBits::prNone);
    CommX1.SetFlowControl(Settings.FlowCont == 1   ? TFlowControl::fcHardware
                          : Settings.FlowCont == 2 ? TFlowControl::fcSoftware
                                                   : TFlowControl::fcNone);
}

TFlashWrRXCont::~TFlashWrRXCont() { CommX1.Close(); }

// Leaves ImageBuffer as it is, so after a change of ROM size the buffer fits the new range only
// once ResetImageBuffer has run.
void TFlashWrRXCont::ApplyDeviceSettings(int32_t fCPUType, int32_t fROMSize) {
    Settings.fCPUType = fCPUType;
    Settings.fROMSize = fROMSize;
    TDeviceValues prev{DeviceCode, ImageStart, ImageEnd, CrcEnd};
    TDeviceValues v = DeriveDeviceValues(fCPUType, fROMSize, prev);
    DeviceCode = v.DeviceCode;
    ImageStart = v.ImageStart;
    ImageEnd = v.ImageEnd;
    CrcEnd = v.CrcEnd;
}

void TFlashWrRXCont::ResetImageBuffer() {
    // Counted in 64 bits because a range from 0 to 0xFFFFFFFF would wrap to 0 in 32; the default
    // start 0xFFFF0000 gives 65536 bytes.
    const uint64_t length = uint64_t(ImageEnd) - ImageStart + 1;
    ImageLoaded = false;
    ImageBuffer.assign(size_t(length), 0xFF);
}

void TFlashWrRXCont::AddTrace(const std::string& text, bool forced) {
    if (LogTap) LogTap->Line(text);
    if (!fDispDebugInfo && !forced) return;
    if (!LogPane) return;
    if (LogPane->LineCount() >= MaxLogLines) LogPane->Clear();
    LogPane->Append(text);
}

void TFlashWrRXCont::HexTrace(const std::string& text, bool traced) {
    if (traced)
        AddTrace(text, false);
    else if (LogTap)
        LogTap->Line(text);
}

void TFlashWrRXCont::ApplyBitRate(int32_t bitsPerSecond) {
    CommX1.SetBaudRate(StrToBaudRate(std::to_string(bitsPerSecond)));
}

namespace {
std::string CannotOpenText(const std::string& portLabel, const std::string& reason) {
    std::string text = portLabel + "がオープン出来ません!!\n\n  ポートを及びパラメータ設定を再確認してください。";
    if (!reason.empty()) text += "\n\n" + reason;
    return text;
}
} // namespace

bool TFlashWrRXCont::OpenPort(int portNumber) {
    CommX1.Close();
    RxWritePos = 0;
    RxReadPos = 0;
    OwnedByAnotherRun = false;
    PortLockFailed = false;
    if (portNumber < 1 || portNumber > MaxPortNumber) {
        CommX1.Port = PortNameOf(portNumber);
        const std::string range = "COM1～COM" + std::to_string(MaxPortNumber);
        if (Messages) Messages->ShowMessage(CannotOpenText(CommX1.Port, range + " のポートを選んでください。"));
        return false;
    }
    std::string holder;
    // A refusal sets exactly one flag: an empty LockFailure means another run holds the port, any
    // other text means the lock itself could not be taken.
    if (Ownership && !Ownership->Take(PortNameOf(portNumber), holder)) {
        // No lock, no port: without it another run could take the same
        // reader/writer in the middle of this one's update.
        const std::string failure = Ownership->LockFailure();
        (failure.empty() ? OwnedByAnotherRun : PortLockFailed) = true;
        CommX1.Port = PortNameOf(portNumber);
        const std::string label = PortLabelOf(CommX1.Port);
        if (Messages) Messages->ShowMessage(CannotOpenText(label, failure.empty() ? PortInUseText(label, holder) : failure));
        return false;
    }
    // The lock stays with this run when the open fails; ClosePort or a later Take of another port
    // gives it up.
    try {
        if (!CommX1.Connected()) {
            CommX1.Port = PortNameOf(portNumber);
            CommX1.Open();
            CommX1.SetRTS(true);
            CommX1.SetDTR(true);
        } else {
            CommX1.Port = PortNameOf(portNumber);
        }
        return CommX1.Connected();
    } catch (const std::exception&) {
        if (Messages)
            Messages->ShowMessage(CannotOpenText(PortLabelOf(CommX1.Port), CommX1.Backend().OpenFailureReason()));
        return false;
    }
}

void TFlashWrRXCont::ClosePort() {
    CommX1.Close();
    if (Ownership) Ownership->Release();
}

// Returns 0 both for a frame held back by a stop and for a closed port; only the first leaves
// heldBack_ true, which PollWait reads.
int TFlashWrRXCont::SendBytes(const uint8_t* bytes, int count, bool flushFirst, TraceMask mask) {
    // Leftovers of an earlier reply would otherwise be taken for the start of the next one.
    if (flushFirst) RxFlush();
    // The run stops: no new exchange begins.
    heldBack_ = Stop && Stop->StopNow();
    if (heldBack_) return 0;
    if (!CommX1.Connected()) return 0;
    const int written = CommX1.Write(bytes, count);
    if (written > 0) TxByteCount += uint64_t(written);
    if (fDispTxInfo || LogTap) HexTrace("TX: " + HexBytesMasked(bytes, count, mask), fDispTxInfo);
    return written;
}

// Call only with RxAvailable() above 0: reading an empty ring moves the read position past the
// write position, and RxAvailable() then reports 16383 bytes.
uint8_t TFlashWrRXCont::RxReadByte() {
    const uint8_t b = RxRing[RxReadPos];
    RxReadPos = (RxReadPos + 1) % RxRingSize;
    return b;
}

void TFlashWrRXCont::RxFlush() {
    RxReadPos = RxWritePos; // drops every unread byte
    RxWritePos = 0;
    RxReadPos = 0;
}

// One start time serves every wait, so a wait begun inside another's done test would restart the
// outer time-out. Started at 0xFFFFFFF0 and read at 0x10, the difference is 0x20, or 32 ms.
int TFlashWrRXCont::TickTimer(int mode, uint32_t milliseconds) {
    if (mode == 0) {
        tickStart_ = clock.GetTickCount();
        return 1;
    }
    if (mode == 1) {
        const uint32_t elapsed = clock.GetTickCount() - tickStart_; // wraps correctly in 32 bits
        return elapsed >= milliseconds ? 1 : 0;
    }
    return 0;
}

bool TFlashWrRXCont::PollWait(uint32_t timeoutMs, const std::function<bool()>& done) {
    TickTimer(0, timeoutMs);
    for (;;) {
        clock.ProcessMessages();
        // The pause ends early when bytes arrive, so a reply is noticed at once.
        clock.WaitForInput(PollIntervalMs);
        // Delivers what ended the wait, so that done sees it in this same pass.
        clock.ProcessMessages();
        // Requests are looked at (and answered) as the wait goes on; a stop
        // ends it when its frame was held back: nothing is left to hear.
        if (Stop && Stop->StopNow() && heldBack_) return false;
        // Tested before the time-out, so a reply arriving in the last pass still counts, and a
        // time-out of 0 still gets one look.
        if (done()) return true;
        if (TickTimer(1, timeoutMs)) return false;
    }
}

void TFlashWrRXCont::Pause(uint32_t ms) {
    if (!Stop) {
        clock.Sleep(ms);
        return;
    }
    // In slices, so that a stop is heard within one; the slices add up to
    // the whole wait exactly.
    for (uint32_t left = ms;;) {
        if (Stop->StopNow()) return;
        // A wait of 120 ms sleeps 50, 50 and 20; the slice is never larger than what is left, so
        // the subtraction cannot wrap.
        const uint32_t slice = std::min(left, PauseSliceMs);
        clock.Sleep(slice);
        left -= slice;
        if (left == 0) return;
    }
}

// One slot stays free because equal positions mean an empty ring, so it holds 16383 bytes. With
// 16380 unread, 10 new bytes store 3 and add 7 to RxOverflowCount.
void TFlashWrRXCont::StoreReceived(const uint8_t* data, int count) {
    for (int i = 0; i < count; ++i) {
        // Keep what is unread; a byte that does not fit is dropped.
        if (RxAvailable() == RxRingSize - 1) {
            RxOverflowCount += uint64_t(count - i);
            return;
        }
        RxRing[RxWritePos] = data[i];
        RxWritePos = (RxWritePos + 1) % RxRingSize;
    }
}

void TFlashWrRXCont::CommX1RxChar(int count) {
    // Read in chunks through a fixed buffer: receiving allocates nothing.
    std::array<uint8_t, 1024> chunk;
    while (count > 0) {
        const int got = CommX1.Read(chunk.data(), std::min<int>(count, int(chunk.size())));
        if (got <= 0) return;
        StoreReceived(chunk.data(), got);
        if (fDispRecInfo || LogTap) HexTrace("RX: " + HexBytes(chunk.data(), got), fDispRecInfo);
        count -= got;
    }
}

// Only logs: the ring is left alone, and a running wait still ends by its own test or time-out.
void TFlashWrRXCont::CommX1Error(unsigned errors) {
    if (fDispDebugInfo || LogTap) AddTrace(ComErrorsToStr(errors), false);
}
