#include "PortMenu.h"

#include "EnumCom.h"

#include <exception>

namespace {
// The opening is always at this rate: the reader/writer's command rate after
// a power-on with default settings.
constexpr int32_t ManualOpenBitRate = 19200;

int PortNumberOrZero(const std::string& name) {
    try {
        return PortNumberOf(name);
    } catch (const std::exception&) {
        return 0;
    }
}
} // namespace

bool ComPortChosen(TMainWindowCore& w, const std::string& chosenPortName) {
    TFlashWrRXCont& c = w.Cont;
    if (chosenPortName.empty() || chosenPortName == c.CommX1.Port) return false;
    const int number = PortNumberOrZero(chosenPortName);
    // A name without a number is not opened at all; a number the controller
    // cannot take is refused by the opening with its message.
    const bool opened = number != 0 && c.OpenPort(number);
    if (opened) {
        w.State.Settings.Port = PortNumberOf(c.CommX1.Port);
        c.Settings = w.State.Settings;
        w.AddLog("Open " + c.CommX1.Port + " : OK", false);
    } else {
        w.AddLog("Open " + c.CommX1.Port + " : NG", false);
    }
    return opened;
}

void Open1Click(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    c.ApplyBitRate(ManualOpenBitRate);
    const bool opened = c.OpenPort(w.State.Settings.Port);
    c.RxFlush();
    w.AddLog("Open " + c.CommX1.Port + (opened ? " : OK" : " : NG"), true);
}

void Clsoe1Click(TMainWindowCore& w) {
    w.Cont.ClosePort();
    w.AddLog("Clse COM Port", true);
}
