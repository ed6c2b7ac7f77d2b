// The faults a test sets on the simulated reader/writer's commands, and what
// each does to an answer on its way out: lost, refused, cut short, late, with
// a wrong echo or a changed byte, carried out without effect, or the device
// vanishing.
#pragma once

#include "SimRwCommands.h"
#include "SimRwFrame.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

// Ways a command can fail. `times` counts how often (-1: every time).
enum class SimRwFaultKind {
    Silent,    // no reply and no effect
    Refuse,    // a reply with status "1", no effect
    Short,     // the reply loses its last `cutBytes` bytes
    Late,      // the reply comes after `lateMs`
    WrongEcho, // an EEPROM read echoes another start value
    Forget,    // accepted, but without effect (a write that is lost)
    Garble,    // carried out, but one byte of the reply (`garbleIndex`) changes on its way: the sum no longer fits
    Reject,    // not carried out: status "1" with the sub-command alone, the data a query would carry left out
    Vanish,    // the device disappears from the line as the command arrives
};
struct SimRwFault {
    SimRwFaultKind kind = SimRwFaultKind::Silent;
    int times = -1;
    uint32_t lateMs = 1500;
    size_t cutBytes = 2;
    int after = 0;          // occurrences that pass unharmed before the fault starts
    size_t garbleIndex = 2; // the status byte; past the end: the last byte
};

class SimRwFaults {
  public:
    void Set(SimRwCommand command, SimRwFault fault) { faults_[command] = fault; }
    void Clear() { faults_.clear(); }
    // The fault that strikes this answer to `command`, counting it.
    std::optional<SimRwFault> Take(SimRwCommand command);

    // What `fault` does to an answer that would leave after `delayUs`: the
    // answer's action runs unless the fault keeps it from taking effect, and
    // the reply, its delay and what follows it change. False when nothing
    // goes out. (A vanishing device is the line's business, not the answer's.)
    static bool Strike(const std::optional<SimRwFault>& fault, SimRwAnswer& answer, uint64_t& delayUs);

  private:
    std::map<SimRwCommand, SimRwFault> faults_;
};
