// Discovery scans: find the reader/writer (or the interface board in front
// of it) on a port by trying its four bit rates.
#pragma once

#include "MainWindowCore.h"
#include "PortsPeople.h"

#include <string>
#include <vector>

// Settle time after (re)opening the port at a new bit rate.
constexpr uint32_t ScanSettleMs = 3000;

// A scan's progress window may also ask the scan to stop early (the program
// is being closed): the scan asks before each attempt and ends there with
// nothing found. A progress window that does not implement it is never asked.
class IScanAbort {
  public:
    virtual ~IScanAbort() = default;
    virtual bool ScanAbortRequested() const = 0;
};

// How a scan ended. A port that cannot be opened fails the same way at every
// bit rate: it is said once and its other rates are not tried.
enum class TScanEnd {
    Found,
    NothingAnswered, // a port opened, nothing answered on it
    PortNotOpened,   // no port of the scan could be opened
    PortInUse,       // another update owns the port (every port of the scan)
    Cancelled,       // the progress window asked the scan to stop
};

// A progress window that also shows which attempt of how many the scan is
// on (one attempt: a port at one bit rate). The number counts from 1; a port
// whose other rates are passed over moves it on to the next port's first.
class IScanAttempts {
  public:
    virtual ~IScanAttempts() = default;
    virtual void SetAttempt(int number, int count) = 0;
};

// Probes: the reader/writer answers its operation-mode and ROM version
// queries; the interface board its ROM version query.
bool ProbeReaderWriter(TMainWindowCore& w);
bool ProbeIfBoard(TMainWindowCore& w);

// One port at 19200, 115200, 38400, 9600 bit/s. With useText the port comes
// from `portText` (a port list entry); otherwise the port the serial
// component names now is tried.
// `end`, when given, receives how the scan ended.
bool ScanReaderWriter(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText,
                      bool showWindow, TScanEnd* end = nullptr);
// Every entry of the list, each at 9600, 19200, 38400, 115200 bit/s.
bool ScanPortList(TMainWindowCore& w, IScanProgress* view, const std::vector<std::string>& portTexts,
                  TScanEnd* end = nullptr);
// The interface board: like ScanReaderWriter with its own probe.
bool ScanIfBoard(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText, bool showWindow,
                 TScanEnd* end = nullptr);
