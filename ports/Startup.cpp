#include "Startup.h"
#include "RwCommands.h"
#include "Scan.h"

#include <exception>

namespace {
bool AbortRequested(IScanProgress* scan) {
    const auto* abort = dynamic_cast<const IScanAbort*>(scan);
    return abort && abort->ScanAbortRequested();
}

// After a scan that found no reader/writer: the interface board in front of
// it is looked for on each scanned port that opens, as re-write mode looks
// for it. The scan has already said what it had to say of the ports that do
// not open (or that another update owns), so this look says nothing of its
// own about them.
bool IfBoardAnswers(TMainWindowCore& w, IScanProgress* scan, const std::vector<std::string>& entries) {
    TFlashWrRXCont& c = w.Cont;
    IMessageBoxes* const messages = c.Messages;
    c.Messages = nullptr;
    bool answered = false;
    for (const std::string& entry : entries) {
        if (AbortRequested(scan)) break;
        int port;
        try {
            port = PortNumberOfEntry(entry);
        } catch (const std::exception&) {
            continue;
        }
        if (!c.OpenPort(port)) continue;
        if (ScanIfBoard(w, scan, "", false, true)) {
            answered = true;
            break;
        }
    }
    c.Messages = messages;
    return answered;
}
} // namespace

TStartupOutcome ConnectAtStartup(TMainWindowCore& w, IComPortSource& ports, const TStartupPeople& people,
                                 int bitRateIndex) {
    TFlashWrRXCont& c = w.Cont;
    TOpenPortDialogSetup setup;
    setup.caption = "シリアルポートのオープン";
    setup.autoCheck = false;
    for (int i = 0; i < BitRateCount; ++i) setup.writeSpeeds.push_back(BitRateLabel(i));
    setup.writeSpeedIndex = bitRateIndex;

    TEnumCom enumerator(ports);
    enumerator.EnumComPorts();
    for (const auto& p : enumerator.Ports) {
        setup.entries.push_back(PortEntryText(p));
        if (setup.selected < 0 && p.PortName == c.CommX1.Port) setup.selected = int(setup.entries.size()) - 1;
    }
    // The current port is not listed: the entry the person sees first in the
    // sorted list, which need not be the first one enumerated.
    if (setup.selected < 0) setup.selected = FirstShownEntry(setup.entries);
    setup.comSpeedItem = BitRateIndexOf(c.Settings.BaudRate);

    TOpenPortDialogResult answer;
    if (people.dialog) answer = people.dialog->Run(setup);
    if (!answer.open) return {true, false};

    c.RewriteMode = answer.rewriteMode;
    int selected = answer.selected;
    // After a refresh nothing may be selected: the entry shown first is
    // taken. An empty list leaves nothing to scan: the not-found outcome.
    if (selected < 0 || selected >= int(answer.entries.size())) selected = FirstShownEntry(answer.entries);
    const bool haveEntry = selected >= 0 && selected < int(answer.entries.size());

    if (c.RewriteMode) {
        w.AddLog("再書き込みモードで、ファームのアップデートを実行します。", true);
        if (!haveEntry) return {false, false};
        try {
            c.Settings.Port = PortNumberOfEntry(answer.entries[size_t(selected)]);
        } catch (const std::exception&) {
            return {false, false};
        }
        const int item = answer.comSpeedItem;
        c.Settings.BaudRate = item == 0 ? 9600 : item == 1 ? 19200 : item == 2 ? 38400 : 115200;
        c.ApplyBitRate(c.Settings.BaudRate);
        c.ApplyParityAndFlow();
        // A port that does not open has said so: the board's scan would only
        // say it again.
        if (!c.OpenPort(c.Settings.Port)) {
            w.State.IfbFound = 0;
            return {false, false};
        }
        w.State.IfbFound = ScanIfBoard(w, people.scan, "", false, true) ? 1 : 0;
        return {false, false};
    }

    c.ApplyParityAndFlow();
    TStartupOutcome outcome;
    std::vector<std::string> scanned;
    if (answer.autoCheck) {
        outcome.found = ScanPortList(w, people.scan, answer.entries, &outcome.scanEnd);
        scanned = answer.entries;
    } else if (haveEntry) {
        outcome.found = ScanReaderWriter(w, people.scan, answer.entries[size_t(selected)], true, true, &outcome.scanEnd);
        scanned = {answer.entries[size_t(selected)]};
    }
    // The interface board is looked for only where the reader/writer's scan
    // met a port that opened.
    if (!outcome.found && outcome.scanEnd == TScanEnd::NothingAnswered && !AbortRequested(people.scan))
        outcome.onlyIfBoardAnswered = IfBoardAnswers(w, people.scan, scanned);
    return outcome;
}

bool CheckStartupResult(TMainWindowCore& w, bool found, IUpdateCommands* commands) {
    TStartupOutcome outcome;
    outcome.found = found;
    return CheckStartupResult(w, outcome, commands);
}

bool CheckStartupResult(TMainWindowCore& w, const TStartupOutcome& outcome, IUpdateCommands* commands,
                        const std::vector<std::string>& bootProgramAdvice) {
    TFlashWrRXCont& c = w.Cont;
    const bool found = outcome.found;
    bool result = true;
    if (c.RewriteMode) {
        c.ConnectionFound = true;
        c.ConnectErrorText.clear();
    } else if (found && CheckModel(c, true)) {
        c.ConnectionFound = true;
    } else if (found) {
        c.ConnectionFound = false;
        c.ConnectErrorText = UnsupportedModelText;
        ShowConnectError(w);
    } else if (outcome.onlyIfBoardAnswered) {
        // The cable and the interface board are fine: the reader/writer's
        // microcontroller is what does not answer. The update button shows
        // the whole of it again.
        const std::vector<std::string>& advice =
            bootProgramAdvice.empty() ? DesktopBootProgramAdvice : bootProgramAdvice;
        std::vector<std::string> lines{OnlyIfBoardText, BootProgramText};
        lines.insert(lines.end(), advice.begin(), advice.end());
        c.ConnectionFound = false;
        c.ConnectErrorText.clear();
        for (const std::string& line : lines) {
            c.ConnectErrorText += (c.ConnectErrorText.empty() ? "" : "\n") + line;
            w.AddLog(line, true);
        }
        if (commands) commands->SetUpdateCommandsEnabled(false);
        result = false;
    } else {
        // The advice follows what the scan met: a cancel, a port another
        // update holds, a port that does not open, or a silent line.
        const std::string port = c.PortLabelOf(c.CommX1.Port);
        std::vector<std::string> lines;
        switch (outcome.scanEnd) {
        case TScanEnd::Cancelled: lines = {ScanCancelledText}; break;
        case TScanEnd::PortInUse: lines = {port + PortInUseLine, WaitForOtherUpdateText}; break;
        case TScanEnd::PortNotOpened: lines = {NotFoundText, port + PortNotOpenedLine + ChoosePortAgainText}; break;
        default: lines = {NotFoundText, CheckCablesText}; break;
        }
        c.ConnectionFound = false;
        c.ConnectErrorText.clear();
        for (const std::string& line : lines) {
            c.ConnectErrorText += (c.ConnectErrorText.empty() ? "" : "\n") + line;
            w.AddLog(line, true);
        }
        // A silent line keeps its one-line message for the update button.
        if (outcome.scanEnd == TScanEnd::NothingAnswered || outcome.scanEnd == TScanEnd::Found)
            c.ConnectErrorText = NotFoundText;
        if (commands) commands->SetUpdateCommandsEnabled(false);
        result = false;
    }
    c.AddTrace("", false);
    return result;
}

void ShowConnectError(TMainWindowCore& w) {
    if (w.Boxes) w.Boxes->ShowError(w.Cont.ConnectErrorText);
}
