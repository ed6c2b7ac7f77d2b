/*
 * Decides at each look whether a new request stops the run or is only answered, and estimates the
 * time left that the answer quotes. The phase moves from stoppable to writing or putting back
 * through the two Enter methods, which also supply the time-left callback. The estimate plans the
 * bytes and time of the erase and write once, then compares them with what the link has sent
 * since.
 */
#include "StopRule.h"

#include "BootFrames.h"
#include "BootProgramming.h"
#include "FlashWrRXCont.h"
#include "ImageAccess.h"

#include <algorithm>
#include <array>
#include <cstdint>

bool TStopRule::StopNow() {
    const uint32_t count = requests_.Count();
    // During a hold seen_ is left behind the count, so the same request still looks new at the
    // first look after the hold ends.
    if (count != seen_ && !(phase_ == TPhase::Stoppable && holds_ > 0)) {
        seen_ = count;
        if (phase_ == TPhase::Stoppable) {
            // The first request stops the run; more while it stops change nothing.
            if (!Taken()) {
                cause_ = requests_.Cause();
                // Taken() reads the cause, so a request without one must still leave something
                // other than None here.
                if (cause_ == TStopCause::None) cause_ = TStopCause::Interrupt;
                ending_ = true;
            }
        } else if (Answer) {
            Answer(AnswerText());
        }
    }
    return ending_;
}

void TStopRule::EnterWriting(std::function<uint32_t()> timeLeftMs) {
    phase_ = TPhase::Writing;
    ending_ = false;
    timeLeft_ = std::move(timeLeftMs);
}

void TStopRule::EnterPuttingBack(std::function<uint32_t()> timeLeftMs) {
    phase_ = TPhase::PuttingBack;
    // The waits must work again for the restore; cause_ stays set, so Taken() still reports the
    // stop.
    ending_ = false;
    timeLeft_ = std::move(timeLeftMs);
}

std::string TStopRule::AnswerText() const {
    const std::string left = timeLeft_ ? "（残り" + AboutText(timeLeft_()) + "）" : std::string();
    if (phase_ == TPhase::Writing)
        return "中断できません: 今止めるとR/Wのファームウェアが消えたままになります。アップデートを続けます" + left;
    // Reached when a further request comes in while a stopped run is being put back.
    if (Taken()) return "中断を受け付けました: R/Wを元の状態に戻してから終了します" + left;
    return "中断できません: R/Wを元の状態に戻しています。このまま終了までお待ちください" + left;
}

int StopExitStatus(TStopCause cause) {
    switch (cause) {
    case TStopCause::Interrupt: return 128 + 2;
    case TStopCause::Terminate: return 128 + 15;
    case TStopCause::None: break;
    }
    return 0;
}

std::string StopLine(TStopCause cause, const std::string& step) {
    const std::string what = cause == TStopCause::Terminate ? "終了要求により中断しました（" : "中断しました（Ctrl+C、";
    return "NG: " + what + step + "）。R/Wのファームウェアは変更していません";
}

std::string AboutText(uint32_t ms) {
    const uint32_t s = (ms + 999) / 1000;
    // Rounded up: a little more than said is easier to wait for than less.
    if (s <= 10) return "約10秒";
    // Rounds up to five seconds: 11 s gives 15, and from 95 s on whole minutes are given, so 95 s
    // gives 2.
    if (s < 95) return "約" + std::to_string((s + 4) / 5 * 5) + "秒";
    return "約" + std::to_string((s + 59) / 60) + "分";
}

namespace {
// What the device takes besides the line for one acknowledged frame: its
// flash work and the turn-round of the adapter.
constexpr uint32_t DeviceMsPerFrame = 10;
} // namespace

TUpdateTimeLeft::TUpdateTimeLeft(TFlashWrRXCont& c, uint32_t restoreMs)
    : c_(c), restoreMs_(restoreMs), startTick_(c.clock.GetTickCount()), startBytes_(c.TxByteCount) {
    // The units the write sends: those below the kept top holding data.
    const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart) + 1 - int64_t(BootKeptTopSize);
    const int64_t units = std::max<int64_t>(0, span / int64_t(BootUnitSize));
    std::array<uint8_t, BootUnitSize> unit{};
    uint64_t written = 0;
    for (int64_t i = 0; i < units; ++i) {
        ReadImageBytes(c, c.ImageStart + uint32_t(i) * uint32_t(BootUnitSize), unit.data(), unit.size());
        if (HasProgramData(unit.data(), int(unit.size()))) ++written;
    }
    const uint64_t frame = BootProgram256Frame(0, unit.data()).size();
    const uint64_t eraseFrames = uint64_t(std::max<int64_t>(0, span / int64_t(BootRx231EraseBlockSize)));
    plannedBytes_ = written * frame + eraseFrames * 8;
    // The floor of 1200 keeps a zero or negative rate out of the division below.
    const uint64_t bps = uint64_t(std::max<int32_t>(c.Settings.BPSspeed, 1200));
    const uint64_t frames = written + eraseFrames;
    plannedMs_ = uint32_t(std::min<uint64_t>(plannedBytes_ * 10 * 1000 / bps + frames * DeviceMsPerFrame, UINT32_MAX));
}

uint32_t TUpdateTimeLeft::operator()() const {
    const uint64_t sent = c_.TxByteCount - startBytes_;
    const uint64_t spent = uint32_t(c_.clock.GetTickCount() - startTick_);
    uint64_t left;
    // From a tenth of the plan on, the measured pace counts: 1000 of 4000 bytes in 5000 ms leaves
    // 15000 ms.
    if (sent * 10 >= plannedBytes_ && sent > 0) {
        // Enough has gone to measure the line and the device as they are.
        left = sent >= plannedBytes_ ? 0 : (plannedBytes_ - sent) * spent / sent;
    } else {
        left = plannedMs_ > spent ? plannedMs_ - spent : 0;
    }
    return uint32_t(std::min<uint64_t>(left + restoreMs_, UINT32_MAX));
}
