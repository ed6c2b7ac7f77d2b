/*
 * Plays the reader/writer firmware and decides who owns the line. OnReceive feeds the firmware's
 * parser, or PassToBoot while bootActive_ is set; both hand whole frames to Dispatch, which
 * records them, drops those for a busy part, and has the board or HandleFirmware build an answer.
 * Answer then applies faults and schedules the reply, with the state changes that must follow it
 * in afterReply. A restart reloads the stored mode, and ApplyLineRate has to run after a change of
 * rate or board parameters for the line to take it.
 */
#include "SimReaderWriter.h"

#include <algorithm>

using namespace simrw;

namespace {
// The rate sits in the top two bits: flags 0xC5 gives code 3, 115200 bit/s, and code 0 falls to
// 19200.
uint32_t RateOfCode(uint8_t flags) {
    switch (flags >> 6) {
    case 1: return 9600;
    case 2: return 38400;
    case 3: return 115200;
    default: return 19200;
    }
}

SimRwBytes Concat(SimRwBytes a, const SimRwBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

SimReaderWriter::SimReaderWriter(DeviceLine& line, SimReaderWriterConfig config, SimFlash* flash, SimBootProgram* boot)
    : line_(line), config_(std::move(config)), flash_(flash), boot_(boot), ifb_(config_.ifBoard),
      eeprom_(config_.factoryImage, config_.allDataImage) {
    opMode_ = storedOpMode_ = config_.opMode;
    rwBaud_ = RateOfCode(storedOpMode_.flags);
    romVersion_ = config_.romVersion;
    if (boot_) {
        std::weak_ptr<bool> alive = alive_;
        boot_->onReset = [this, alive] {
            if (!alive.expired()) McuReset();
        };
    }
    if (NoFirmware())
        EnterBoot();
    else {
        RefreshRomVersion();
        ApplyLineRate();
    }
}

SimReaderWriter::~SimReaderWriter() {
    *alive_ = false;
    // boot_ is not owned and must outlive this object; the hook, which captures this, is taken
    // back here.
    if (boot_) boot_->onReset = nullptr;
}

std::vector<SimRwCommand> SimReaderWriter::SeenKinds() const {
    std::vector<SimRwCommand> kinds;
    for (const Seen& s : seen) kinds.push_back(s.kind);
    return kinds;
}

bool SimReaderWriter::RwBusy() const { return line_.NowUs() < rwBusyUntilUs_; }
bool SimReaderWriter::IfbBusy() const { return line_.NowUs() < ifbBusyUntilUs_; }

bool SimReaderWriter::NoFirmware() const { return flash_ ? !flash_->HoldsFirmware() : config_.bootAtPowerOn; }

void SimReaderWriter::RefreshRomVersion() {
    romVersion_ = flash_ && flash_->HoldsFirmware() ? flash_->RomVersionText() : config_.romVersion;
}

void SimReaderWriter::ApplyLineRate() {
    // A rate fixed on the board wins even in the boot program. Otherwise the line rate is left
    // alone while the boot program runs, and rwBaud_ applies only to the firmware.
    const uint32_t fixed = config_.ifBoardPresent ? ifb_.FixedBaud() : 0;
    if (fixed)
        line_.SetDeviceBaud(fixed);
    else if (!bootActive_)
        line_.SetDeviceBaud(rwBaud_);
}

// What was not stored is lost: opMode_ returns to storedOpMode_ and the transmitter goes off.
// bootActive_ is cleared before ApplyLineRate, which would otherwise leave the boot program's rate
// in place. Until rwBusyUntilUs_, firmware commands are recorded but get no answer.
void SimReaderWriter::RestartFirmware() {
    bootActive_ = false;
    held_.clear();
    parser_.Reset();
    opMode_ = storedOpMode_;
    if (!ignoreBitRateChange) rwBaud_ = RateOfCode(storedOpMode_.flags);
    RefreshRomVersion();
    transmitter_ = 0;
    rwBusyUntilUs_ = line_.NowUs() + uint64_t(config_.restartMs) * 1000;
    ++restarts;
    ApplyLineRate();
}

void SimReaderWriter::EnterBoot() {
    bootActive_ = true;
    parser_.Reset();
    held_.clear();
    if (boot_) boot_->Enter();
}

void SimReaderWriter::McuReset() {
    if (NoFirmware()) {
        EnterBoot();
        ApplyLineRate();
    } else {
        RestartFirmware();
    }
}

void SimReaderWriter::PowerCycle() {
    // The board goes first, since McuReset ends in ApplyLineRate, which must see the parameters
    // this restart makes active.
    ifb_.Restart();
    ifbBusyUntilUs_ = line_.NowUs() + uint64_t(config_.restartMs) * 1000;
    McuReset();
}

void SimReaderWriter::OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) {
    std::vector<uint8_t> heard(count);
    HeardAs(data, count, hostBaud, line_.DeviceBaud(), heard.data());
    if (bootActive_) {
        PassToBoot(data, heard.data(), count, hostBaud);
        return;
    }
    parser_.Feed(heard.data(), count, line_.NowUs(), [this](const SimRwFrame& f) { Dispatch(f); });
}

// Bytes that may be a board frame are held as pairs of sent and heard, compared as heard and
// released as sent, so nothing is altered when they turn out to be the boot program's.
void SimReaderWriter::PassToBoot(const uint8_t* raw, const uint8_t* heard, size_t n, uint32_t hostBaud) {
    SimRwBytes out;
    if (!config_.ifBoardPresent) {
        out.assign(raw, raw + n);
    } else {
        // The interface board still answers its own frames while the
        // microcontroller is in its boot program; everything else passes.
        // Only a write that begins with the board's frame head is looked at:
        // the same bytes inside image data belong to the boot program.
        static constexpr uint8_t head[3] = {SimRwStx, 0x00, CmdInterface};
        auto release = [&] {
            for (const auto& [sent, h] : held_) out.push_back(sent);
            held_.clear();
        };
        if (!held_.empty() && line_.NowUs() - heldSinceUs_ > parser_.interByteTimeoutUs) release();
        const bool mayStart = held_.empty();
        for (size_t i = 0; i < n; ++i) {
            if (held_.empty() && !(mayStart && i == 0)) {
                out.push_back(raw[i]);
                continue;
            }
            if (held_.empty()) heldSinceUs_ = line_.NowUs();
            held_.emplace_back(raw[i], heard[i]);
            const size_t k = held_.size();
            if (k <= 3) {
                if (held_[k - 1].second != head[k - 1]) release();
                continue;
            }
            // The length byte at index 3 counts data only; four bytes precede the data and three
            // follow. Length 1 makes 8 bytes: data at 4, ETX at 5, the sum over bytes 0 to 5 at 6,
            // CR at 7.
            const size_t total = size_t(held_[3].second) + 7;
            if (k < total) continue;
            SimRwBytes h;
            for (const auto& p : held_) h.push_back(p.second);
            const size_t etx = total - 3;
            if (h[etx] == SimRwEtx && h[etx + 1] == SimRwSum(h.data(), etx + 1) && h[etx + 2] == SimRwCr) {
                held_.clear();
                Dispatch(SimRwFrame{0x00, CmdInterface, SimRwBytes(h.begin() + 4, h.begin() + long(etx))});
            } else {
                release();
            }
        }
    }
    if (!out.empty() && boot_) boot_->OnReceive(out.data(), out.size(), hostBaud);
}

void SimReaderWriter::Dispatch(const SimRwFrame& f) {
    const SimRwCommand kind = SimRwClassify(f);
    const bool forIfb = f.command == CmdInterface;
    // A restarting board also blocks firmware commands, as the line passes through it. Ignored
    // frames still enter seen, marked as such.
    const bool ignored = forIfb ? !config_.ifBoardPresent || IfbBusy()
                                : bootActive_ || RwBusy() || (config_.ifBoardPresent && IfbBusy());
    seen.push_back({kind, f.command, f.data, line_.NowUs(), ignored});
    if (ignored) return;
    if (!forIfb) {
        Answer(kind, HandleFirmware(f, kind));
        return;
    }
    SimRwAnswer a = ifb_.Handle(f);
    // The restart comes after the reply, which therefore still leaves at the old rate; then
    // ApplyLineRate takes the new parameters and the board stays busy for restartMs.
    if (kind == SimRwCommand::IfRestart) {
        auto restart = std::move(a.afterReply);
        a.afterReply = [this, restart] {
            if (restart) restart();
            ifbBusyUntilUs_ = line_.NowUs() + uint64_t(config_.restartMs) * 1000;
            ApplyLineRate();
        };
    }
    Answer(kind, std::move(a));
}

void SimReaderWriter::Answer(SimRwCommand kind, SimRwAnswer a) {
    if (silentAll) return;
    const std::optional<SimRwFault> fault = faults_.Take(kind);
    if (fault && fault->kind == SimRwFaultKind::Vanish) {
        line_.Vanish();
        return;
    }
    uint64_t delayUs = config_.replyDelayUs + a.processUs;
    if (!SimRwFaults::Strike(fault, a, delayUs)) return;
    std::weak_ptr<bool> alive = alive_;
    // The reply is sent before afterReply runs, so a restart or change of rate comes too late to
    // affect it. An empty reply, as for RwRestart, sends nothing but still runs afterReply.
    line_.After(delayUs, [this, alive, reply = std::move(a.reply), after = std::move(a.afterReply)] {
        if (alive.expired()) return;
        if (!reply.empty()) line_.Send(reply.data(), reply.size());
        if (after) after();
    });
}

SimRwAnswer SimReaderWriter::HandleFirmware(const SimRwFrame& f, SimRwCommand kind) {
    const SimRwBytes& d = f.data;
    SimRwAnswer a;
    switch (kind) {
    case SimRwCommand::RwRestart: a.afterReply = [this] { RestartFirmware(); }; break;
    case SimRwCommand::ProgramMode:
        // The nine characters after the first byte must equal guardCode, so a guard code of
        // another length never matches; the first byte is not compared.
        if (d.size() == 10 && std::string(d.begin() + 1, d.end()) == config_.guardCode) {
            a.reply = SimRwBareReply(SimRwOk);
            // The firmware restarts the microcontroller into its boot program.
            a.afterReply = [this] {
                ++programModeEntries;
                EnterBoot();
            };
        } else {
            a.reply = SimRwBareReply(SimRwRefused);
            a.action = [this] { ++guardRejections; };
        }
        break;
    case SimRwCommand::RomVersion:
        a.reply = SimRwReply(SimRwOk, Concat({SubRomVersion}, SimRwPadded9(romVersion_)));
        break;
    case SimRwCommand::ModelName:
        a.reply = SimRwReply(SimRwOk, Concat({SubModelName}, SimRwPadded9(config_.modelName)));
        break;
    case SimRwCommand::OpModeQuery:
        a.reply = SimRwReply(SimRwOk, {SubOpMode, opMode_.mode1, opMode_.mode2, opMode_.flags, 0x01,
                                       uint8_t(opMode_.word >> 8), uint8_t(opMode_.word), 0x00, 0x00});
        break;
    // This case reads d[0] to d[6] and so needs seven data bytes. The word comes high byte first:
    // 0x12, 0x34 gives 0x1234. Changing opMode_ leaves rwBaud_ alone; a stored flags byte of 0x80
    // can bring 38400 bit/s only at a restart.
    case SimRwCommand::OpModeSet: {
        // With the store option the mode also goes into the EEPROM, where the
        // next restart takes it (and its bit rate) from.
        const SimRwOpMode m{d[1], d[2], d[3], uint16_t((d[5] << 8) | d[6])};
        const bool store = (d[0] & OpModeStore) != 0;
        a.reply = SimRwReply(SimRwOk, {});
        a.action = [this, m, store] {
            opMode_ = m;
            if (store) storedOpMode_ = m;
        };
        break;
    }
    case SimRwCommand::Transmitter:
        if (d.size() != 2) {
            a.reply = SimRwReply(SimRwRefused, {SubTransmitter, 0x00});
            break;
        }
        a.reply = SimRwReply(SimRwOk, {SubTransmitter, d[1]});
        a.action = [this, v = d[1]] { transmitter_ = v; };
        break;
    case SimRwCommand::PowerQuery: {
        // The power reads 0 while the transmitter is off. Both values go low byte first, unlike
        // the mode word: 300 is sent as 0x2C, 0x01.
        const uint16_t p = transmitter_ ? config_.power : 0;
        const uint16_t r = config_.referencePower;
        a.reply =
            SimRwReply(SimRwOk, {SubPower, 0x00, uint8_t(p), uint8_t(p >> 8), uint8_t(r), uint8_t(r >> 8), 0x00, 0x00});
        break;
    }
    case SimRwCommand::EepromInit: {
        const bool scan = d.size() >= 2 && d[1] == 0x01;
        a.reply = SimRwReply(SimRwOk, {SubEepromInit});
        // Answer adds this to replyDelayUs, so 2000 ms of initialisation puts the reply off by two
        // further seconds.
        a.processUs = uint64_t(config_.eepromInitMs) * 1000;
        a.action = [this, scan] {
            eeprom_.Initialise(scan);
            ++eepromInits;
            lastInitScanMode = scan;
        };
        break;
    }
    case SimRwCommand::EepromRead: return eeprom_.Read(f);
    case SimRwCommand::EepromWrite: return eeprom_.Write(f);
    default: a.reply = SimRwReply(SimRwRefused, {d.empty() ? uint8_t(0) : d[0]}); break;
    }
    return a;
}
