#include "UnitLine.h"

#include <cstdio>

namespace {
// The version text of unit `n`: the first keeps the configured one, each
// later unit an older one of its own ("ZK4V1.00A" -> "ZK4V0.07A"), so that
// no unit comes with the version of the image it is about to get.
std::string VersionOf(std::string base, int n) {
    if (n <= 1) return base;
    base.resize(9, ' ');
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", n % 100);
    base[4] = '0';
    base[6] = digits[0];
    base[7] = digits[1];
    return base;
}
} // namespace

UnitLine::UnitLine(PtyLine& line, SimEventLoop& loop, const SimReaderWriterConfig& rw, const SimBootConfig& boot,
                   const UnitLineSetup& setup, size_t userAreaSize)
    : line_(line), loop_(loop), rw_(rw), boot_(boot), setup_(setup), userAreaSize_(userAreaSize) {}

UnitLine::~UnitLine() {
    if (check_) loop_.Cancel(check_);
    if (leave_) loop_.Cancel(leave_);
    line_.AttachDevice(nullptr);
}

void UnitLine::Start(const std::vector<uint8_t>* flashIn) {
    PutOn(1, flashIn);
    check_ = loop_.After(std::chrono::milliseconds(100), [this] { Check(); });
}

void UnitLine::PutOn(int number, const std::vector<uint8_t>* flashIn) {
    line_.AttachDevice(nullptr);
    unit_.reset();
    auto u = std::make_unique<Unit>();
    u->flash = SimFlash::OfSize(userAreaSize_);
    number_ = number;
    reset_ = leaving_ = off_ = false;
    seenChecked_ = 0;
    SimReaderWriterConfig rw = rw_;
    rw.romVersion = VersionOf(rw_.romVersion, number);
    // Factory data of its own: the first two bytes, which an EEPROM
    // initialisation leaves alone, carry the unit's number.
    rw.factoryImage[0] = uint8_t(number >> 8);
    rw.factoryImage[1] = uint8_t(number);
    SimBootConfig boot = boot_;
    if (setup_.wrongCrcUnit == number) boot.wrongCrc = true;
    if (flashIn)
        u->flash.bytes = *flashIn;
    else if (!rw.bootAtPowerOn)
        u->flash.FillOldFirmware(rw.romVersion);
    u->boot = std::make_unique<SimBootRx>(line_, u->flash, boot);
    u->rw = std::make_unique<SimReaderWriter>(line_, rw, &u->flash, u->boot.get());
    auto firmwareReset = u->boot->onReset;
    u->boot->onReset = [this, firmwareReset] {
        if (firmwareReset) firmwareReset();
        reset_ = true;
        if (setup_.needsPowerCycle) {
            // No power, no answer: not even the interface board.
            off_ = true;
            unit_->rw->silentAll = true;
        }
        if (onReset) onReset();
    };
    if (prepare) prepare(*u->rw);
    unit_ = std::move(u);
    line_.AttachDevice(unit_->rw.get());
    if (onPresence) onPresence(true);
    if (say && number > 1) say("unit " + std::to_string(number) + " is on the fixture (" + rw.romVersion + ")");
}

void UnitLine::PowerCycle() {
    if (!unit_) return;
    off_ = false;
    unit_->rw->silentAll = false;
    unit_->rw->PowerCycle();
    if (say) say("unit " + std::to_string(number_) + " was power-cycled");
}

// Whether the unit's update has ended, from what it answered.
void UnitLine::Check() {
    check_ = loop_.After(std::chrono::milliseconds(100), [this] { Check(); });
    SimReaderWriter& rw = *unit_->rw;
    // Only what it answered after its reset counts.
    if (!reset_ || off_) seenChecked_ = rw.seen.size();
    if (leaving_ || !reset_ || off_ || (setup_.keepLast && number_ >= setup_.units)) return;
    bool answered = false;
    for (; seenChecked_ < rw.seen.size(); ++seenChecked_) {
        const auto& s = rw.seen[seenChecked_];
        answered = answered || (s.kind == SimRwCommand::RomVersion && !s.ignored && !rw.InBootProgram());
    }
    const bool stuck = rw.InBootProgram() && !unit_->flash.HoldsFirmware();
    if (!answered && !stuck) return;
    leaving_ = true;
    leave_ = loop_.After(std::chrono::milliseconds(stuck ? setup_.stuckMs : setup_.stayMs), [this] { TakeAway(); });
}

void UnitLine::TakeAway() {
    leave_ = 0;
    unit_->rw->silentAll = true;
    if (onPresence) onPresence(false);
    if (say) say("unit " + std::to_string(number_) + " was taken away");
    if (number_ >= setup_.units) return; // the line is empty
    const int next = number_ + 1;
    leave_ = loop_.After(std::chrono::milliseconds(setup_.awayMs), [this, next] {
        leave_ = 0;
        PutOn(next, nullptr);
    });
}
