/*
 * Decides whether a fault strikes a command and applies it to the finished answer. Take counts the
 * command against its entry; Strike then runs or withholds the action, edits the reply and tells
 * whether anything is sent. Kinds that block the command return before the action is reached.
 */
#include "SimRwFaults.h"

#include <algorithm>

// With after 2 and times 1, two commands pass, the third is struck and the entry is erased; times
// -1 never runs out.
std::optional<SimRwFault> SimRwFaults::Take(SimRwCommand command) {
    const auto it = faults_.find(command);
    if (it == faults_.end()) return std::nullopt;
    if (it->second.after > 0) {
        --it->second.after;
        return std::nullopt;
    }
    const SimRwFault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return fault;
}

bool SimRwFaults::Strike(const std::optional<SimRwFault>& fault, SimRwAnswer& a, uint64_t& delayUs) {
    const auto is = [&](SimRwFaultKind k) { return fault && fault->kind == k; };
    if (is(SimRwFaultKind::Silent)) return false;
    SimRwBytes& reply = a.reply;
    if (is(SimRwFaultKind::Refuse)) {
        if (reply.empty()) return false;
        SimRwSetStatus(reply, SimRwRefused);
        a.afterReply = nullptr;
        return true;
    }
    // A bare reply has ETX where a longer one has its length, so the size is tested before
    // reply[3] is used.
    if (is(SimRwFaultKind::Reject)) {
        if (reply.empty()) return false;
        // The short refusal the firmware gives what it does not carry out.
        if (reply.size() <= 6)
            reply = SimRwBareReply(SimRwRefused);
        else
            reply = SimRwReply(SimRwRefused, reply[3] ? SimRwBytes{reply[4]} : SimRwBytes{});
        a.afterReply = nullptr;
        return true;
    }
    if (a.action && !is(SimRwFaultKind::Forget)) a.action();
    if (is(SimRwFaultKind::Short)) reply.resize(reply.size() > fault->cutBytes ? reply.size() - fault->cutBytes : 0);
    // This replaces the usual delay rather than adding to it.
    if (is(SimRwFaultKind::Late)) delayUs = uint64_t(fault->lateMs) * 1000;
    if (is(SimRwFaultKind::WrongEcho) && reply.size() > 6) {
        ++reply[5]; // the start value of an EEPROM read
        SimRwMendSum(reply);
    }
    if (is(SimRwFaultKind::Garble) && !reply.empty())
        reply[std::min(fault->garbleIndex, reply.size() - 1)] ^= 0x55; // the sum is left as it was
    return true;
}
