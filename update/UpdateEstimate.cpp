#include "UpdateEstimate.h"

#include "BootAreaFit.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "BootReadArea.h"
#include "BootTimings.h"
#include "FirmwareUpdate.h"
#include "ImageAccess.h"
#include "RwTimings.h"
#include "Scan.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// One exchange's turn-round besides its bytes: the reply wait's 10 ms slices,
// the adapter, the device's answer.
constexpr uint32_t ExchangeMs = 12;
// A reader/writer frame and its reply, and a boot-mode command and its
// short answer, in bytes on the line.
constexpr uint32_t RwExchangeBytes = 40;
constexpr uint32_t BootExchangeBytes = 12;
// What the microcontroller itself takes: an erase per KB, one unit's
// programming, its CRC or sum over the user area.
constexpr uint32_t EraseMsPerKB = 2;
constexpr uint32_t ProgramUnitMs = 2;
constexpr uint32_t AreaSumMs = 100;
// A memory read's frame and the framing of its answer.
constexpr uint32_t ReadOverheadBytes = 17;
// The exchanges of the boot connection (matching, device, clock, bit rate,
// the area inquiry) and of the EEPROM restore.
constexpr uint32_t BootConnectExchanges = 8;
constexpr uint32_t EepromExchanges = 24;

uint32_t LineMs(uint64_t bytes, int32_t bps) {
    const uint64_t rate = uint64_t(std::max<int32_t>(bps, 1200));
    return uint32_t(std::min<uint64_t>(bytes * 10 * 1000 / rate, UINT32_MAX));
}

} // namespace

// A step whose time is mostly the line's: its pace is the line's rate.
bool LineBound(const TPlannedStep& s) { return s.lineMs >= 1000 && s.lineMs >= 2 * uint64_t(s.fixedMs); }

namespace {
uint32_t Sat(uint64_t ms) { return uint32_t(std::min<uint64_t>(ms, UINT32_MAX)); }

// Reading `bytes` of the user area in reads of `readSize`.
TPlannedStep ReadStep(const char* name, uint64_t bytes, uint64_t readSize, int32_t bps) {
    const uint64_t reads = (bytes + readSize - 1) / readSize;
    return {name, Sat(reads * ExchangeMs), LineMs(bytes + reads * ReadOverheadBytes, bps)};
}
} // namespace

std::vector<TPlannedStep> PlanUpdate(TMainWindowCore& w, const TUpdateOptions& o) {
    TFlashWrRXCont& c = w.Cont;
    const TMainState& s = w.State;
    const uint32_t reset = uint32_t(std::max<int32_t>(0, s.Loose.ResWaitTime));
    const int32_t found = s.Settings.BaudRate; // the reader/writer's rate
    const int32_t boot = s.Settings.BPSspeed;  // the boot program's rate after the connection
    const bool readOnly = o.ReadOnly();
    // A port the last run left closed is opened again and settles first.
    const uint32_t reopen = c.CommX1.Connected() ? 0 : ScanSettleMs;
    // The reader/writer's restart into a new rate, and the interface board's
    // restart, whose acknowledgement only a board there gives (else its
    // wait runs out).
    const uint32_t rateChange = RwRestartPauseMs + 2 * ExchangeMs;
    const uint32_t boardRestart = RwRestartPauseMs + RwReplyTimeoutMs;
    // A reset that a firmware, not the boot program, hears: no answer comes.
    const uint32_t unansweredReset = BootReplyTimeoutMs;
    std::vector<TPlannedStep> plan;

    // The link's preparation, up to the boot connection's delay.
    if (!c.RewriteMode) {
        plan.push_back(
            {"ボーレート変更",
             reopen + rateChange + boardRestart + ReopenSettleMs + reset + BootConnectDelayMs + 3 * ExchangeMs,
             LineMs(2 * RwExchangeBytes, found) + LineMs(3 * RwExchangeBytes, 19200)});
    } else if (s.IfbFound) {
        plan.push_back(
            {"再書込設定",
             reopen + 3 * RwRestartPauseMs + IfbRestartSettleMs + ReopenSettleMs + BootConnectDelayMs + 6 * ExchangeMs,
             LineMs(3 * RwExchangeBytes, found) + LineMs(3 * RwExchangeBytes, 19200)});
    } else {
        plan.push_back({"Port Open", BootConnectDelayMs, 0});
    }
    plan.push_back({"書込設定",
                    BootMatchSettleMs + BootMatchIntervalMs + BootBitRateSwitchMs + BootConnectExchanges * ExchangeMs,
                    LineMs(BootConnectExchanges * BootExchangeBytes, 19200)});
    plan.push_back({"ID照合", 3 * ExchangeMs, LineMs(3 * BootExchangeBytes + 16, boot)});

    // What the write sends: the units below the kept top that hold data.
    const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart) + 1 - int64_t(BootKeptTopSize);
    const int64_t units = std::max<int64_t>(0, span / int64_t(BootUnitSize));
    std::array<uint8_t, BootUnitSize> unit{};
    std::vector<uint32_t> writtenBefore(size_t(readOnly ? 0 : units) + 1, 0); // units with data before unit i
    for (int64_t i = 0; !readOnly && i < units; ++i) {
        ReadImageBytes(c, c.ImageStart + uint32_t(i) * uint32_t(BootUnitSize), unit.data(), unit.size());
        writtenBefore[size_t(i) + 1] =
            writtenBefore[size_t(i)] + (HasProgramData(unit.data(), int(unit.size())) ? 1 : 0);
    }
    const uint64_t written = writtenBefore.back();

    if (readOnly) {
        plan.push_back(ReadStep("読み出し", uint64_t(c.CrcEnd) - c.ImageStart + 1, BootLargeReadSize, boot));
    } else {
        if (o.skipSame) {
            // The device's CRC first; only when it matches the image are the
            // kept 16 KB read and the sum asked (the step's gauge then
            // paces it), and then nothing is erased or written.
            plan.push_back({"同一確認", ExchangeMs + AreaSumMs, LineMs(BootExchangeBytes, boot)});
        }
        if (!o.backupPath.empty()) {
            // Planned before the device has named its user area: the ROM
            // size's range (a widened erase reads more, and the step's own
            // gauge then paces the estimate).
            const uint32_t from = BackupStart(c, BootRomSizePlan(c));
            const uint64_t bytes = c.CrcEnd >= from ? uint64_t(c.CrcEnd) - from + 1 : 0;
            plan.push_back(ReadStep("バックアップ", bytes, BootLargeReadSize, boot));
        }
        // The erase: blocks below the kept top, one command each (RX231: 2 KB
        // blocks over the range; RX630/RX63T: blocks 4 to 29, 240 KB).
        const bool rx231 = c.Settings.fCPUType == CpuRX231;
        const uint64_t blocks = rx231 ? uint64_t(std::max<int64_t>(0, span / int64_t(BootRx231EraseBlockSize)))
                                      : uint64_t(BootLastEraseBlock - BootFirstEraseBlock + 1);
        const uint64_t erasedKB = rx231 ? blocks * 2 : 240;
        plan.push_back({"イレース", Sat((blocks + 3) * ExchangeMs + erasedKB * EraseMsPerKB),
                        LineMs((blocks + 3) * BootExchangeBytes, boot)});
        const uint64_t frame = BootProgram256Frame(0, unit.data()).size() + 1; // and its acknowledgement
        TPlannedStep write{
            "ライト", Sat((written + 2) * (ExchangeMs + ProgramUnitMs)), LineMs(written * frame, boot), {}};
        if (written > 0) {
            // The gauge first shows p % after unit ceil(p * units / 100) - 1.
            for (int p = 0; p <= 100; ++p) {
                const int64_t after = std::min<int64_t>(units, (int64_t(p) * units + 99) / 100);
                write.workAtGauge.push_back(float(double(writtenBefore[size_t(after)]) / double(written)));
            }
        }
        plan.push_back(write);
        plan.push_back({"ベリファイ", ExchangeMs + AreaSumMs, LineMs(BootExchangeBytes, boot)});
        if (o.verifyReadback) {
            // Neighbouring units go into one read; at worst one read each.
            plan.push_back(ReadStep("リードバック", written * BootUnitSize, BootUnitSize * 2, boot));
        }
    }

    // The reset, the power-cycle notice (the person's time is not counted)
    // and the way back.
    if (!c.RewriteMode) {
        plan.push_back({"ボーレート復元",
                        reset + PowerCycleSettleMs + 2 * ReopenSettleMs + rateChange + boardRestart + 4 * ExchangeMs,
                        LineMs(3 * RwExchangeBytes, 19200) + LineMs(4 * RwExchangeBytes, found)});
    } else if (s.IfbFound) {
        plan.push_back({"設定復元",
                        reset + PowerCycleSettleMs + ReopenSettleMs + RwRestartPauseMs + 2 * RescanPauseMs +
                            ScanSettleMs + 6 * ExchangeMs,
                        LineMs(6 * RwExchangeBytes, 19200)});
    }
    if (!readOnly) {
        plan.push_back({"Get ROM Version", unansweredReset + reset + ExchangeMs, LineMs(RwExchangeBytes, found)});
        if (s.Loose.fInit)
            plan.push_back(
                {"FLASH DATA", EepromExchanges * ExchangeMs, LineMs(EepromExchanges * RwExchangeBytes, found)});
    }
    return plan;
}

void TUpdateEstimate::Begin(std::vector<TPlannedStep> plan) {
    plan_ = std::move(plan);
    running_ = !plan_.empty();
    finished_ = false;
    current_ = running_ ? 0 : -1;
    begun_ = stepStart_ = Ticks();
    held_ = false;
    gauge_ = firstGauge_ = -1;
    measuredLineMs_ = plannedLineMs_ = 0;
    lastWhole_ = 0;
}

uint32_t TUpdateEstimate::Ticks() const { return clock_.GetTickCount(); }

uint32_t TUpdateEstimate::Elapsed(uint32_t now) const {
    const uint32_t until = held_ ? heldSince_ : now;
    return until - stepStart_;
}

void TUpdateEstimate::Enter(const std::string& step) {
    if (!running_ || current_ < 0) return;
    int next = -1;
    for (int i = current_; i < int(plan_.size()) && next < 0; ++i)
        if (plan_[size_t(i)].name == step) next = i;
    if (next <= current_) return;
    // A step that ended on the line's time tells the line's real rate.
    const uint32_t now = Ticks();
    const TPlannedStep& done = plan_[size_t(current_)];
    if (LineBound(done) && gauge_ >= 0 && Work(gauge_) >= 0.5) {
        const double spent = double(Elapsed(now));
        measuredLineMs_ += std::max(0.0, spent - double(done.fixedMs));
        plannedLineMs_ += double(done.lineMs);
    }
    current_ = next;
    stepStart_ = held_ ? heldSince_ : now;
    gauge_ = firstGauge_ = -1;
}

double TUpdateEstimate::Work(int gauge) const {
    const TPlannedStep& s = plan_[size_t(current_)];
    if (gauge < 0) return 0;
    if (s.workAtGauge.size() == 101) return s.workAtGauge[size_t(std::clamp(gauge, 0, 100))];
    return gauge / 100.0;
}

void TUpdateEstimate::Gauge(int percent) {
    if (!running_ || current_ < 0) return;
    percent = std::clamp(percent, 0, 100);
    if (percent == gauge_) return; // the time it first showed counts
    const uint32_t now = held_ ? heldSince_ : Ticks();
    if (firstGauge_ < 0 || percent < gauge_) {
        // The first report of the step (or the gauge started again): its
        // pace is measured from here.
        firstGauge_ = percent;
        firstGaugeTick_ = now;
    }
    gauge_ = percent;
    gaugeTick_ = now;
}

void TUpdateEstimate::Hold() {
    if (held_) return;
    held_ = true;
    heldSince_ = Ticks();
}

void TUpdateEstimate::Release() {
    if (!held_) return;
    held_ = false;
    const uint32_t held = Ticks() - heldSince_;
    stepStart_ += held;
    firstGaugeTick_ += held;
    gaugeTick_ += held;
    begun_ += held;
}

void TUpdateEstimate::Finish() {
    if (!running_) return;
    running_ = false;
    finished_ = true;
}

bool TUpdateEstimate::Paced(double& rest, uint32_t now) const {
    if (firstGauge_ < 0) return false;
    const double moved = Work(gauge_) - Work(firstGauge_);
    const uint32_t took = gaugeTick_ - firstGaugeTick_;
    if (moved < 0.02 || took < 200) return false;
    // By the step's own pace, from its last gauge change.
    const double since = double((held_ ? heldSince_ : now) - gaugeTick_);
    rest = std::max(0.0, double(took) * (1.0 - Work(gauge_)) / moved - since);
    return true;
}

double TUpdateEstimate::LineFactor(uint32_t now) const {
    double measured = measuredLineMs_, planned = plannedLineMs_;
    // The step under way, once its gauge has moved far enough to say.
    const TPlannedStep& s = plan_[size_t(current_)];
    double rest = 0;
    if (LineBound(s) && Paced(rest, now)) {
        const double whole = double(Elapsed(now)) + rest;
        measured += std::max(0.0, whole - double(s.fixedMs));
        planned += double(s.lineMs);
    }
    return planned > 0 ? std::clamp(measured / planned, 0.02, 50.0) : 1.0;
}

uint32_t TUpdateEstimate::CurrentLeft(uint32_t now, double factor) const {
    double rest = 0;
    if (Paced(rest, now)) return uint32_t(std::min(rest, double(UINT32_MAX)));
    const TPlannedStep& s = plan_[size_t(current_)];
    const double planned = double(s.fixedMs) + double(s.lineMs) * factor;
    // Without a pace of its own the step is planned time less its share done.
    const double done = gauge_ >= 0 ? Work(gauge_) * planned : double(Elapsed(now));
    return uint32_t(std::max(0.0, planned - done));
}

TUpdateEstimate::Snapshot TUpdateEstimate::Now() {
    Snapshot out;
    if (finished_) {
        out.wholePercent = lastWhole_ = 100;
        return out;
    }
    if (!running_ || current_ < 0) return out;
    const uint32_t now = Ticks();
    const double factor = LineFactor(now);
    const TPlannedStep& cur = plan_[size_t(current_)];
    out.running = true;
    out.step = cur.name;
    out.stepPercent = gauge_;
    out.msSpent = (held_ ? heldSince_ : now) - begun_;

    double left = double(CurrentLeft(now, factor));
    for (size_t i = size_t(current_) + 1; i < plan_.size(); ++i)
        left += double(plan_[i].fixedMs) + double(plan_[i].lineMs) * factor;
    out.msLeft = uint32_t(std::min(left, double(UINT32_MAX)));

    // The whole update's share done, in the plan's own measure (so that a
    // slow line does not make the finished steps weigh less).
    double total = 0, done = 0;
    for (size_t i = 0; i < plan_.size(); ++i) {
        const double planned = double(plan_[i].fixedMs) + double(plan_[i].lineMs);
        total += planned;
        if (int(i) < current_) done += planned;
    }
    const double curPlanned = double(cur.fixedMs) + double(cur.lineMs);
    double fraction;
    if (gauge_ >= 0) {
        fraction = Work(gauge_);
    } else {
        const double expected = double(cur.fixedMs) + double(cur.lineMs) * factor;
        fraction = expected > 0 ? std::min(0.95, double(Elapsed(now)) / expected) : 0;
    }
    done += fraction * curPlanned;
    const int whole = total > 0 ? int(std::floor(done * 100.0 / total)) : 0;
    lastWhole_ = std::clamp(whole, lastWhole_, 99);
    out.wholePercent = lastWhole_;
    return out;
}
