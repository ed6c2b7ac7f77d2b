// TFlashWrRXCont: the programming controller, the one object through which
// every byte between the tool and the reader/writer passes. This file holds
// its members and the serial link core (port, receive ring, traces, the tick
// time-out and the reply wait); the protocol and image operations live in
// their own folders as functions over the controller.
#pragma once

#include "Clock.h"
#include "ComPort.h"
#include "People.h"
#include "PortOwnership.h"
#include "ProgSettings.h"
#include "RunStop.h"
#include "Deployment.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Host bit rates the tool offers (index 0..3).
constexpr int BitRateCount = 4;
int32_t BitRateOfIndex(int index);         // 9600, 19200, 38400, 115200 (19200 outside 0..3)
int BitRateIndexOf(int32_t bitsPerSecond); // 9600->0, 38400->2, 115200->3, anything else 1
const char* BitRateLabel(int index);       // "9600bps", "19.2kbps", "38.4kbps", "115.2kbps"

// "COM" + decimal number.
std::string PortNameOf(int number);
// The tool's port numbers are one byte: COM1 to COM255.
constexpr int MaxPortNumber = 255;

// "TX: " / "RX: " style hex trace: each byte as two upper-case hex digits and a blank.
std::string HexBytes(const uint8_t* data, int count);

// Bytes of a frame that a trace must not show (a guard code, an ID code).
struct TraceMask {
    int start = 0;
    int length = 0;
};
// Like HexBytes, with the masked bytes shown as "** ".
std::string HexBytesMasked(const uint8_t* data, int count, TraceMask mask);

class TFlashWrRXCont {
  public:
    static constexpr int RxRingSize = 16384;
    static constexpr int ReplyBufferSize = 1280;
    static constexpr int UnitBufferSize = 1280;
    static constexpr uint32_t PollIntervalMs = 10;
    static constexpr int MaxLogLines = 1000;

    // clock: the one clock; backend: the port behind CommX1; logPane and
    // messages may be null (nothing is shown then).
    TFlashWrRXCont(Clock& clock, std::unique_ptr<ComBackend> backend, ILogPane* logPane, IMessageBoxes* messages,
                   const TProgSettings& settings);
    ~TFlashWrRXCont();
    TFlashWrRXCont(const TFlashWrRXCont&) = delete;
    TFlashWrRXCont& operator=(const TFlashWrRXCont&) = delete;

    // --- members ---
    Clock& clock;
    TComPort CommX1;
    ILogPane* LogPane;
    IMessageBoxes* Messages;
    IMainProgress* Progress = nullptr; // the main window's gauge, title and address box; may be null
    TProgSettings Settings;
    TDeploymentSettings Deployment; // guard code and ID codes, handed over by the front end
    // The port-ownership lock of this run (may be null: nothing is locked).
    // OpenPort takes the port; ClosePort, the end of a run's use of its port,
    // gives it up, as does the loss of its device; closing the component
    // alone (the power cycle) keeps it.
    IPortOwnership* Ownership = nullptr;
    // The name people know a port by, for messages: a device path given in
    // place of a COM name (null: the COM name).
    std::function<std::string(const std::string& comName)> PortLabel;
    std::string PortLabelOf(const std::string& comName) const { return PortLabel ? PortLabel(comName) : comName; }
    // A request to stop the run, asked before every frame and by every wait
    // (may be null: nothing stops a run but its end). Once it is taken,
    // SendBytes sends nothing.
    IRunStop* Stop = nullptr;
    // The last OpenPort was refused because another run owns the port, or
    // because the port's lock could not be taken at all.
    bool OwnedByAnotherRun = false;
    bool PortLockFailed = false;
    bool PortRefused() const { return OwnedByAnotherRun || PortLockFailed; }

    std::string DeviceCode; // four ASCII characters
    uint32_t ImageStart = 0xFFFF0000u;
    uint32_t ImageEnd = 0xFFFFFFFFu;
    uint32_t CrcEnd = 0xFFFFBFFFu;

    std::array<uint8_t, RxRingSize> RxRing{};
    int RxWritePos = 0;
    int RxReadPos = 0;
    bool ReplyReceived = false;
    std::array<uint8_t, ReplyBufferSize> ReplyBuffer{};
    std::array<uint8_t, UnitBufferSize> UnitBuffer{};

    bool ConnectionFound = false;
    std::string ConnectErrorText;
    std::string RomVersion; // up to 9 ASCII characters
    std::string ModelName;  // up to 9 ASCII characters

    std::vector<uint8_t> ImageBuffer; // ends at MCU address 0xFFFFFFFF (image/ImageAccess.h)
    bool ImageLoaded = false;
    bool ImageIsDemo = false; // the buffer holds the generated demo image, not firmware
    bool RewriteMode = false;

    bool fDispDebugInfo = false;
    bool fDispTxInfo = true;
    bool fDispRecInfo = true;
    // Hears every line of the log whatever the display flags say: the debug
    // lines, and the hex traces of both directions (masked as shown). Set
    // while an update writes its log file.
    ILogTap* LogTap = nullptr;

    // --- operations ---
    void ApplyDeviceSettings(int32_t fCPUType, int32_t fROMSize);
    void ResetImageBuffer();

    void AddTrace(const std::string& text, bool forced);
    // A hex trace line: shown as a debug line when its direction's flag
    // (`traced`) is on, and heard by LogTap either way.
    void HexTrace(const std::string& text, bool traced);
    // A number outside 1..MaxPortNumber is refused with the message of a
    // port that cannot be opened (the port then names it, closed); so is a
    // port that another run owns.
    bool OpenPort(int portNumber);
    // Closes the port and gives up its ownership.
    void ClosePort();
    int SendBytes(const uint8_t* bytes, int count, bool flushFirst, TraceMask mask = {});
    int SendBytes(const std::vector<uint8_t>& bytes, bool flushFirst, TraceMask mask = {}) {
        return SendBytes(bytes.data(), static_cast<int>(bytes.size()), flushFirst, mask);
    }

    int RxAvailable() const { return (RxWritePos - RxReadPos + RxRingSize) % RxRingSize; }
    uint8_t RxReadByte();
    uint8_t RxPeek(int k) const { return RxRing[(RxReadPos + k) % RxRingSize]; }
    void RxFlush();

    int TickTimer(int mode, uint32_t milliseconds);

    // Applies a bit rate in bit/s to the port the way the tool always does:
    // by its decimal name, so a rate the component does not know gives 9600.
    void ApplyBitRate(int32_t bitsPerSecond);
    // Applies Settings.ParityBits and Settings.FlowCont to the port (flow
    // control 1 hardware, 2 software, anything else none).
    void ApplyParityAndFlow();

    // The reply wait: starts the tick time-out, then pumps messages, pauses up
    // to 10 ms (ending early when bytes arrive) and tests `done` until it holds
    // (true) or `timeoutMs` has passed (false).
    // Once a stop is taken (Stop), a wait for the answer to a frame that
    // left before ends as usual; one for a frame that was held back ends at
    // once (false).
    bool PollWait(uint32_t timeoutMs, const std::function<bool()>& done);
    // The same with the common test: at least `count` unread bytes.
    bool WaitForBytes(int count, uint32_t timeoutMs) {
        return PollWait(timeoutMs, [this, count] { return RxAvailable() >= count; });
    }

    // Event handlers of CommX1.
    void CommX1RxChar(int count);
    void CommX1Error(unsigned errors);

    // A fixed wait (a settle time) through the clock; a stop taken
    // meanwhile (Stop) ends it within PauseSliceMs.
    void Pause(uint32_t ms);
    static constexpr uint32_t PauseSliceMs = 50;

    // Bytes that did not fit into the ring (dropped; the unread ones are kept).
    uint64_t RxOverflowCount = 0;
    // Bytes written to the port since the controller was made (how far a
    // long transfer has come).
    uint64_t TxByteCount = 0;

  private:
    void StoreReceived(const uint8_t* data, int count);
    uint32_t tickStart_ = 0;
    bool heldBack_ = false; // the last frame was not sent: a stop was taken
};
