/*
 * Searches for a device by opening a port at one bit rate after another and running a probe until
 * one succeeds. The single-port scans share one template and differ in probe and texts, while the
 * list scan repeats the same attempt for each entry. An attempt changes the controller's settings
 * as it goes; a success copies them to the main window's state. Exceptions end a scan quietly, and
 * the progress window is closed afterwards.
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

constexpr std::array<int32_t, 4> kOneRatesOrder = {19200, 115200, 38400, 9600};
constexpr std::array<int32_t, 4> kListRatesOrder = {9600, 19200, 38400, 115200};

std::string RateLabel(int32_t bps) { return std::string(" ") + BitRateLabel(BitRateIndexOf(bps)); }

// A null view, or one that does not implement IScanAbort, makes the cast yield null, which counts
// as no request.
bool AbortRequested(IScanProgress* view) {
    const auto* abort = dynamic_cast<const IScanAbort*>(view);
    return abort && abort->ScanAbortRequested();
}

// One (port, rate) attempt; true when the device answered.
template <typename Probe>
bool Attempt(TMainWindowCore& w, IScanProgress* view, bool window, int port, int32_t rate, Probe probe) {
    TFlashWrRXCont& c = w.Cont;
    // The rate under test stays in the controller's settings even when the attempt fails;
    // w.State.Settings is untouched until Found runs.
    c.Settings.BaudRate = rate;
    if (window && view) view->SetText("Check PORT:" + std::to_string(port) + RateLabel(rate));
    c.ApplyBitRate(c.Settings.BaudRate);
    c.ApplyParityAndFlow();
    // A port that another update owns, or whose lock cannot be taken, is
    // said so once, and left alone: its other bit rates are not tried.
    if (!c.OpenPort(port) && c.PortRefused()) return false;
    c.RxFlush();
    // This wait is spent on each rate, so a silent port costs at least 4 x 3000 ms = 12 seconds
    // before the scan gives up on it.
    c.Pause(ScanSettleMs);
    return c.CommX1.Connected() && probe(w);
}

void Found(TMainWindowCore& w, const char* firstLine) {
    TFlashWrRXCont& c = w.Cont;
    // Port and rate are read back from the serial component, which still holds the combination
    // that answered. The controller's settings are updated before they are copied to the window
    // state, so the two agree.
    c.Settings.Port = PortNumberOf(c.CommX1.Port);
    c.Settings.BaudRate = int32_t(BaudRateValue(c.CommX1.BaudRate()));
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

// The status text is cleared even when no window was shown, but Close is called just for a window
// that OpenWindow opened.
void CloseWindow(IScanProgress* view, bool window) {
    if (!view) return;
    view->SetStatusText("");
    if (window) view->Close();
}

template <typename Probe>
bool ScanOnePort(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText, bool window,
                 const char* title, const char* foundLine, Probe probe) {
    bool found = false;
    if (window) OpenWindow(w, view, title);
    try {
        TFlashWrRXCont& c = w.Cont;
        c.clock.ProcessMessages();
        int port;
        if (useText) {
            port = PortNumberOfEntry(portText);
            c.AddTrace("Check PORT:" + std::to_string(port), false);
        } else {
            // Without a text, the port is the one the serial component names at this moment, so a
            // caller wanting another port opens it before the scan.
            port = PortNumberOf(c.CommX1.Port);
        }
        for (int32_t rate : kOneRatesOrder) {
            // Messages are handled before the abort question, so a close request that has just
            // arrived can stop the scan before another attempt starts.
            c.clock.ProcessMessages();
            if (AbortRequested(view)) break;
            if (Attempt(w, view, window, port, rate, probe)) {
                found = true;
                break;
            }
            // Attempt returns false both for silence and for a refused port. Asking again here
            // tells them apart: silence moves on to the next rate, refusal ends the scan.
            if (c.PortRefused()) break;
        }
        if (found) Found(w, foundLine);
    } catch (const std::exception&) {
        // A port text without a number ends the scan as it stands.
    }
    CloseWindow(view, window);
    return found;
}
} // namespace

// The results of the two mode reads are ignored. The verdict comes from SetOperationMode, which
// gets a second try, and then from the ROM version; zero means failure in both. Exceptions are
// caught here so that they fail this one rate; let through, they would reach the catch in the scan
// and end it.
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
        // The first query's result is dropped and the second decides, so a board that misses the
        // first one can still be found.
        ReadIfRomVersion(c, false);
        return ReadIfRomVersion(c, true) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool ScanReaderWriter(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText,
                      bool showWindow) {
    return ScanOnePort(w, view, portText, useText, showWindow, kTitleRw, "Find ZK4 R/W ", ProbeReaderWriter);
}

bool ScanIfBoard(TMainWindowCore& w, IScanProgress* view, const std::string& portText, bool useText, bool showWindow) {
    return ScanOnePort(w, view, portText, useText, showWindow, kTitleIfb, "Find IFB ", ProbeIfBoard);
}

bool ScanPortList(TMainWindowCore& w, IScanProgress* view, const std::vector<std::string>& portTexts) {
    // Returning before OpenWindow means an empty list shows no progress window at all.
    if (portTexts.empty()) return false;
    bool found = false;
    OpenWindow(w, view, kTitleRw);
    try {
        TFlashWrRXCont& c = w.Cont;
        c.clock.ProcessMessages();
        for (const auto& entry : portTexts) {
            c.clock.ProcessMessages();
            // A throw here leaves both loops: an entry without a number ends the scan, and the
            // entries after it are not tried.
            const int port = PortNumberOfEntry(entry);
            c.AddTrace("Check PORT:" + std::to_string(port), false);
            for (int32_t rate : kListRatesOrder) {
                if (AbortRequested(view)) break;
                if (Attempt(w, view, true, port, rate, ProbeReaderWriter)) {
                    found = true;
                    break;
                }
                if (c.PortRefused()) break;
            }
            // The breaks above leave just the rate loop, so success and abort are tested again to
            // leave the port loop. A refused port matches neither, and the scan goes on with the
            // next entry.
            if (found || AbortRequested(view)) break;
        }
        if (found) Found(w, "Find ZK4 R/W ");
    } catch (const std::exception&) {}
    CloseWindow(view, true);
    return found;
}
