// The main window without its widgets: the state it keeps for programming,
// its controller, and its log routine. Core routines that belong to the main
// window (menu handlers, the update sequence, the EEPROM restore) take this.
#pragma once

#include "FlashWrRXCont.h"
#include "People.h"
#include "ProgSettings.h"

class TMainWindowCore {
  public:
    TMainWindowCore(TMainState& state, TFlashWrRXCont& cont, ILogPane* pane, IMessageBoxes* boxes)
        : State(state), Cont(cont), Pane(pane), Boxes(boxes) {}

    TMainState& State;
    TFlashWrRXCont& Cont;
    ILogPane* Pane;
    IMessageBoxes* Boxes;

    // Adds a line to the log pane when the debug display is on or `force` is
    // set; a pane holding 1000 or more lines is cleared first. The
    // controller's LogTap hears it either way.
    void AddLog(const std::string& text, bool force) {
        if (Cont.LogTap) Cont.LogTap->Line(text);
        if (!State.Loose.fDispDebugInfo && !force) return;
        if (!Pane) return;
        if (Pane->LineCount() >= TFlashWrRXCont::MaxLogLines) Pane->Clear();
        Pane->Append(text);
    }

    // Copies the three display flags into the controller (after creating it
    // and after the settings dialog).
    void CopyDisplayFlags() {
        Cont.fDispDebugInfo = State.Loose.fDispDebugInfo != 0;
        Cont.fDispTxInfo = State.Loose.fDispTxInfo != 0;
        Cont.fDispRecInfo = State.Loose.fDispRecInfo != 0;
    }
};
