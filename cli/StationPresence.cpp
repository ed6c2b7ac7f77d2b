/*
 * Turns successive probe rounds into a verdict, carrying the run of silent rounds from one call to
 * the next.
 */
#include "StationPresence.h"

#include "StationEvents.h"

TStationPresence::Verdict TStationPresence::Look(const Probe& p, uint32_t nowMs) {
    if (!p.portExists) return Verdict::Gone;
    if (p.readerWriter || p.ifBoard) {
        silentRounds_ = 0;
        if (p.readerWriter && !p.unitId.empty() && !unitId_.empty() && p.unitId != unitId_) return Verdict::Swapped;
        return Verdict::Present;
    }
    if (silentRounds_++ == 0) silentSince_ = nowMs;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
    if (silentRounds_ >= StationTiming::LeaveProbes && nowMs - silentSince_ >= StationTiming::LeaveMs)
        return Verdict::Silent;
    return Verdict::Present;
}
