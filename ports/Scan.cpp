/*
 * Searches for a device by opening a port at one bit rate after another and sending it queries
 * until something answers. ScanReaderWriter and ScanIfBoard share ScanOnePort and differ in title,
 * log line and probe, while ScanPortList runs its own loop over ports and rates. Both loops make
 * each try through Attempt and feed its result to a TScanTally, which turns the whole run into a
 * TScanEnd. On an answer, Found reads port and rate back from the serial component, so it has to
 * run before another attempt changes them.
 */
#include "Scan.h"
#include "EnumCom.h"
#include "RwCommands.h"

#include <array>
#include <exception>

namespace {
const char* const kCaption = "しばらくお待ちください";
const char* const kTitleRw = "------- Check ZK4 R/W ----------";
const char* const kTitleIfb = "------- Check IFB ----------";

// The position of a rate decides the waiting time: each attempt that opens pauses ScanSettleMs (3
// s), so a device at 38400, third here, is found after at least 9 s.
constexpr std::array<int32_t, 4> kOneRatesOrder = {19200, 115200, 38400, 9600};
constexpr std::array<int32_t, 4> kListRatesOrder = {9600, 19200, 38400, 115200};

std::string RateLabel(int32_t bps) { return std::string(" ") + BitRateLabel(BitRateIndexOf(bps)); }

// A null view and a view without IScanAbort both make the cast null, which counts as "go on".
bool AbortRequested(IScanProgress* view) {
    const auto* abort = dynamic_cast<const IScanAbort*>(view);
    return abort && abort->ScanAbortRequested();
}

void ShowAttempt(IScanProgress* view, int number, int count) {
    if (auto* attempts = dynamic_cast<IScanAttempts*>(view)) attempts->SetAttempt(number, count);
}

// Answered and Silent both mean that the port opened; after either of the other two the loops
// leave the port's remaining rates.
enum class TAttempt { Answered, Silent, NotOpened, Refused };

// What a scan has met so far, for how it ended.
struct TScanTally {
    bool opened = false;  // some port opened
    bool refused = false; // some port was another update's
    // The order of the tests is the precedence: one opened port outweighs any refused one, and a
    // refused one outweighs those that merely failed to open. With no attempt noted at all the
    // result is PortNotOpened.
    TScanEnd End(bool found, bool cancelled) const {
        if (found) return TScanEnd::Found;
        if (cancelled) return TScanEnd::Cancelled;
        if (opened) return TScanEnd::NothingAnswered;
        return refused ? TScanEnd::PortInUse : TScanEnd::PortNotOpened;
    }
    // Reads the controller's OwnedByAnotherRun as the last OpenPort left it, so it must be called
    // before the next attempt. A refusal for another reason sets neither flag.
    void Note(TAttempt a, const TFlashWrRXCont& c) {
        if (a == TAttempt::Answered || a == TAttempt::Silent) opened = true;
        if (a == TAttempt::Refused && c.OwnedByAnotherRun) refused = true;
    }
};

// One (port, rate) attempt.
template <typename Probe>
TAttempt Attempt(TMainWindowCore& w, IScanProgress* view, bool window, int port, int32_t rate, Probe probe) {
    TFlashWrRXCont& c = w.Cont;
    // Stays changed when nothing answers: a silent one-port scan leaves 9600 here, while
    // State.Settings is written only by Found.
    c.Settings.BaudRate = rate;
    if (window && view) view->SetText("Check PORT:" + std::to_string(port) + RateLabel(rate));
    c.ApplyBitRate(c.Settings.BaudRate);
    c.ApplyParityAndFlow();
    // A port that does not open, or that another update owns, has been said
    // so once (OpenPort's message) and fails the same way at every rate:
    // the scan neither waits for it to settle nor tries its other rates.
    if (!c.OpenPort(port)) return c.PortRefused() ? TAttempt::Refused : TAttempt::NotOpened;
    c.RxFlush();
    c.Pause(ScanSettleMs);
    // The connection is tested again because the port may have dropped during the pause; the probe
    // is then skipped and the attempt counts as Silent.
    return c.CommX1.Connected() && probe(w) ? TAttempt::Answered : TAttempt::Silent;
}

void Found(TMainWindowCore& w, const char* firstLine) {
    TFlashWrRXCont& c = w.Cont;
    c.Settings.Port = PortNumberOf(c.CommX1.Port);
    c.Settings.BaudRate = int32_t(BaudRateValue(c.CommX1.BaudRate()));
    // Copies the controller's settings as a whole, so port and rate must be set in them first.
    w.State.Settings = c.Settings;
    c.AddTrace(firstLine, true);
    c.AddTrace("PORT   : " + std::to_string(c.Settings.Port), true);
    c.AddTrace("Speed  : " + std::to_string(c.Settings.BaudRate), true);
}

void OpenWindow(TMainWindowCore& w, IScanProgress* view, const char* title) {
    if (!view) return;
    view->Open(kCaption, title);
    view->SetStatusText(title);
    w.Cont.clock.ProcessMessages();
}

// The status text is cleared even when no window was asked for.
void CloseWindow(IScanProgress* view, bool window) {
    if (!view) return;
    view->SetStatusText("");
    if (window) view->Close();
}

template <typename Probe>
bool ScanOnePort(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText, bool window,
                 const char* title, const char* foundLine, Probe probe, TScanEnd* end) {
    bool found = false, cancelled = false;
    TScanTally tally;
    if (window) OpenWindow(w, view, title);
    try {
        TFlashWrRXCont& c = w.Cont;
        c.clock.ProcessMessages();
        int port;
        if (useText) {
            port = PortNumberOfEntry(portText);
            c.AddTrace("Check PORT:" + std::to_string(port), false);
        } else {
            port = PortNumberOf(c.CommX1.Port);
        }
        const int count = int(kOneRatesOrder.size());
        for (int i = 0; i < count; ++i) {
            c.clock.ProcessMessages();
            if (AbortRequested(view)) {
                cancelled = true;
                break;
            }
            if (window) ShowAttempt(view, i + 1, count);
            const TAttempt a = Attempt(w, view, window, port, kOneRatesOrder[size_t(i)], probe);
            tally.Note(a, c);
            if (a == TAttempt::Answered) {
                found = true;
                break;
            }
            if (a == TAttempt::NotOpened || a == TAttempt::Refused) break;
        }
        if (found) Found(w, foundLine);
    } catch (const std::exception&) {
        // A port text without a number ends the scan as it stands.
    }
    // Stands after the try block so that an exception, too, closes the window and reports an end.
    CloseWindow(view, window);
    if (end) *end = tally.End(found, cancelled);
    return found;
}
} // namespace

// Only the mode setting, tried at most twice, and the ROM version query decide; the results of the
// two mode reads are ignored. An exception counts as no answer, so the scan moves on to the next
// rate.
bool ProbeReaderWriter(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    if (!c.CommX1.Connected()) return false;
    try {
        TOpModes& m = w.State.OpModes;
        ReadOperationMode(c, m.OpMode1, m.OpMode2, m.OpModeFlags);
        ReadOperationMode(c, m.OpMode1, m.OpMode2, m.OpModeFlags);
        bool set = SetOperationMode(c, 0, m.OpMode2, false, m.OpModeWord, m.OpModeFlags) != 0;
        if (!set) set = SetOperationMode(c, 0, m.OpMode2, false, m.OpModeWord, m.OpModeFlags) != 0;
        if (!set) return false;
        return ReadRomVersion(c, true) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ProbeIfBoard(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    if (!c.CommX1.Connected()) return false;
    try {
        // The result of this first query is dropped; only the second one decides.
        ReadIfRomVersion(c, false);
        return ReadIfRomVersion(c, true) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ScanReaderWriter(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText,
                      bool showWindow, TScanEnd* end) {
    return ScanOnePort(w, view, portText, useText, showWindow, kTitleRw, "Find ZK4 R/W ", ProbeReaderWriter, end);
}

bool ScanIfBoard(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText, bool showWindow,
                 TScanEnd* end) {
    return ScanOnePort(w, view, portText, useText, showWindow, kTitleIfb, "Find IFB ", ProbeIfBoard, end);
}

bool ScanPortList(TMainWindowCore& w, IScanProgress* view, const std::vector<std::string>& portTexts,
                  TScanEnd* end) {
    if (portTexts.empty()) {
        if (end) *end = TScanEnd::NothingAnswered; // no port to try: as a silent line
        return false;
    }
    bool found = false, cancelled = false;
    TScanTally tally;
    OpenWindow(w, view, kTitleRw);
    try {
        TFlashWrRXCont& c = w.Cont;
        c.clock.ProcessMessages();
        const int rates = int(kListRatesOrder.size());
        const int count = rates * int(portTexts.size());
        for (size_t p = 0; p < portTexts.size() && !found && !cancelled; ++p) {
            c.clock.ProcessMessages();
            // An entry without a number throws and ends the whole scan, including the entries
            // after it.
            const int port = PortNumberOfEntry(portTexts[p]);
            c.AddTrace("Check PORT:" + std::to_string(port), false);
            for (int i = 0; i < rates; ++i) {
                if (AbortRequested(view)) {
                    cancelled = true;
                    break;
                }
                // With 3 ports the count is 12, and the second port's third rate is 1 * 4 + 2 + 1
                // = 7. If the first port does not open, the number jumps from 1 to 5.
                ShowAttempt(view, int(p) * rates + i + 1, count);
                const TAttempt a = Attempt(w, view, true, port, kListRatesOrder[size_t(i)], ProbeReaderWriter);
                tally.Note(a, c);
                if (a == TAttempt::Answered) {
                    found = true;
                    break;
                }
                // Leaves only the loop over rates; the next port is still tried.
                if (a == TAttempt::NotOpened || a == TAttempt::Refused) break;
            }
        }
        if (found) Found(w, "Find ZK4 R/W ");
    } catch (const std::exception&) {}
    CloseWindow(view, true);
    if (end) *end = tally.End(found, cancelled);
    return found;
}
