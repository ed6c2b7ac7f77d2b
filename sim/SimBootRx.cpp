/*
 * Plays the device's side of the boot protocol as a state machine over phase_. Match and MatchEnd
 * settle the bit rate with the host, then Parse takes frames from the decoder and Handle passes
 * them to the handler for the current phase. Handlers change memory_ and phase_ at once but answer
 * through Reply, which queues the bytes on the line with a delay, so the state runs ahead of what
 * the host has heard. Enter has to be called first, since bytes are ignored while phase_ is Off.
 */
#include "SimBootRx.h"
#include "SimBootLayout.h"

#include <algorithm>
#include <string>

using namespace simboot;

namespace {
bool IsInquiry(uint8_t b) { return (b >= 0x20 && b <= 0x2B) || b == 0x4F; }
} // namespace

// memory_ reads config, not cfg, which has been moved from by then. This relies on config being
// declared before memory_ in the class.
SimBootRx::SimBootRx(DeviceLine& line, SimFlash& flash, SimBootConfig cfg)
    : config(std::move(cfg)), line_(line), memory_(flash, config.cpu) {}

// Callbacks still queued on the line hold a weak_ptr to alive_ and find it expired once this
// object is gone.
SimBootRx::~SimBootRx() { *alive_ = false; }

// Several phases share a code, and before the bit rate is matched the result is 0x00.
uint8_t SimBootRx::StatusCode() const {
    switch (phase_) {
    case Phase::DeviceSelect: return 0x11;
    case Phase::ClockMode: return 0x12;
    case Phase::BitRate:
    case Phase::BitRateConfirm: return 0x13;
    case Phase::Transition:
    case Phase::IdCode: return 0x1F;
    case Phase::Commands: return 0x3F;
    case Phase::ProgramData: return 0x4F;
    case Phase::EraseBlocks: return 0x5F;
    default: return 0x00;
    }
}

void SimBootRx::Enter() {
    phase_ = Phase::Matching;
    zeros_ = 0;
    decoder_.Clear();
    busyUntilUs_ = 0;
    switchingUntilUs_ = 0;
    ++generation_; // answers of an earlier run are never sent
    lastError_ = 0;
    matchRefused_ = false;
    memory_.lockBitsEnabled = true;
    commands.clear();
    idCodesHeard = 0;
}

void SimBootRx::OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) {
    if (phase_ == Phase::Off || count == 0) return;
    // The bytes are dropped before the decoder sees them, so a host that sends too early after a
    // rate change loses them.
    if (line_.NowUs() < switchingUntilUs_) {
        lostWhileSwitching += count;
        return;
    }
    if (phase_ == Phase::Matching) {
        Match(data, count, hostBaud);
        return;
    }
    std::vector<uint8_t> heard(count);
    // Matching takes the raw bytes above; from here on they pass through HeardAs with both the
    // host's and the device's rate.
    HeardAs(data, count, hostBaud, line_.DeviceBaud(), heard.data());
    if (phase_ == Phase::MatchEnd) {
        MatchEnd(heard);
        return;
    }
    decoder_.Feed(heard, line_.NowUs());
    Parse();
}

void SimBootRx::Match(const uint8_t* data, size_t count, uint32_t hostBaud) {
    // The boot program times the 0x00 bytes, so it hears them at whatever rate
    // the host uses and then takes that rate over.
    for (size_t i = 0; i < count; ++i) {
        if (data[i] != 0x00) {
            zeros_ = 0;
            continue;
        }
        // With matchZeros at 3, the first two zeros in a row stop here and the third goes on to
        // answer.
        if (++zeros_ < config.matchZeros) continue;
        const std::optional<SimBootFault> fault = faults_.Take(0x00);
        // zeros_ keeps its count, so the next 0x00 in the run reaches this point again.
        if (fault && fault->kind == SimBootFaultKind::Silent) continue;
        if (fault && fault->kind == SimBootFaultKind::Vanish) {
            line_.Vanish();
            return;
        }
        // A refusal still answers the 0x00 run; it shows later, when MatchEnd meets 0x55 with
        // 0xFF.
        matchRefused_ = fault && fault->kind == SimBootFaultKind::Refuse;
        if (fault) faults_.Strike(*fault);
        line_.SetDeviceBaud(hostBaud);
        Reply({0x00});
        faults_.FrameDone();
        phase_ = Phase::MatchEnd;
        // The rest of this chunk belongs to the next phase, so it goes back through OnReceive now
        // that phase_ and the device's rate have changed.
        if (i + 1 < count) OnReceive(data + i + 1, count - i - 1, hostBaud);
        return;
    }
}

void SimBootRx::MatchEnd(const std::vector<uint8_t>& heard) {
    // The loop ends as soon as the phase changes, so bytes after the deciding one in the same
    // chunk are dropped. After a failure the host has to send a full new run of zeros.
    for (size_t i = 0; i < heard.size() && phase_ == Phase::MatchEnd; ++i) {
        const uint8_t b = heard[i];
        if (b == 0x00) continue; // a 0x00 still under way when the answer went out
        if (b == 0x55 && !faults_.FailsMatch() && !matchRefused_) {
            Reply({0xE6});
            phase_ = Phase::DeviceSelect;
        } else {
            Reply({0xFF});
            phase_ = Phase::Matching;
            zeros_ = 0;
        }
    }
}

void SimBootRx::Parse() {
    while (phase_ != Phase::Off) {
        // The phase is looked at anew for each item, because handling the previous frame may have
        // changed it.
        const SimBootDecoder::Item item = decoder_.Next(phase_ == Phase::BitRateConfirm);
        if (item.kind == SimBootDecoder::Item::Kind::Incomplete) return;
        const std::vector<uint8_t>& frame = item.bytes;
        if (item.kind == SimBootDecoder::Item::Kind::Stray) {
            currentCommand_ = frame[0];
            Error(frame[0], ErrCommand); // not a command of this boot program
            continue;
        }
        // Recorded before the faults act, so a command that gets no answer is still listed.
        commands.push_back(frame[0]);
        if (faults_.Silences(frame[0])) continue;
        // Reply hands this to Mangle, so it has to be set before anything answers.
        currentCommand_ = frame[0];
        if (const std::optional<SimBootFault> fault = faults_.Take(frame[0])) {
            // A continue here moves on to the next frame and skips both Handle and FrameDone. Late
            // and Garble let the frame be handled as usual.
            switch (fault->kind) {
            case SimBootFaultKind::Silent: continue;
            case SimBootFaultKind::Vanish: line_.Vanish(); return;
            case SimBootFaultKind::Refuse: Error(frame[0], SimBootFaults::RefusalCode(frame[0])); continue;
            case SimBootFaultKind::Late:
            case SimBootFaultKind::Garble: faults_.Strike(*fault); break;
            }
        }
        // A single-byte command carries no sum to check.
        if (frame.size() > 1 && !SumOk(frame))
            Error(frame[0], ErrSum);
        else
            Handle(frame);
        // Has to follow the handler, because Reply asks faults_ for Mangle and LateUs while the
        // handler runs.
        faults_.FrameDone();
    }
}

void SimBootRx::Handle(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    if (cmd == 0x9D) return Reset();
    // Answered before the phase is looked at, and without clearing lastError_. In the command
    // state with no error so far the reply is 5F 02 3F 00 and the sum.
    if (cmd == 0x4F) return DataReply(0x5F, {StatusCode(), lastError_});
    switch (phase_) {
    case Phase::DeviceSelect:
    case Phase::ClockMode:
    case Phase::BitRate:
    case Phase::BitRateConfirm:
    case Phase::Transition:
    case Phase::IdCode: HandleSelection(frame); return;
    case Phase::Commands: HandleCommand(frame); return;
    case Phase::ProgramData: HandleProgram(frame); return;
    case Phase::EraseBlocks: HandleErase(frame); return;
    default: return;
    }
}

// phase_ goes Off at once, which ends the loop in Parse and makes OnReceive ignore further bytes.
// The wait of resetDelayUs starts when the answer is sent, not when the command is heard.
void SimBootRx::Reset() {
    // Restart into the firmware once the answer has left.
    phase_ = Phase::Off;
    std::weak_ptr<bool> alive = alive_;
    Reply({0x9D}, 0, [this, alive] {
        line_.After(config.resetDelayUs, [this, alive] {
            // Checked again because the object may have been destroyed during the reset delay.
            if (alive.expired()) return;
            if (onReset) onReset();
        });
    });
}

void SimBootRx::HandleSelection(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    // An inquiry without an answer falls through to the switch and ends as ErrCommand, as does one
    // sent while a confirmation or an ID code is awaited.
    if (IsInquiry(cmd) && phase_ != Phase::BitRateConfirm && phase_ != Phase::IdCode) {
        if (const std::optional<SimBootInquiryAnswer> a =
                SimBootInquiry(config, cmd, memory_.Flash(), memory_.Blocks()))
            return DataReply(a->code, a->data, a->wideSize);
    }
    // A frame is command, size, data, sum, so the data starts at index 2 and is three bytes
    // shorter than the frame: 7 bytes carry 4 of data. The size checks below must come before data
    // is read, as it may be null.
    const uint8_t* data = frame.size() > 2 ? &frame[2] : nullptr;
    const size_t size = frame.size() > 2 ? frame.size() - 3 : 0;
    switch (cmd) {
    case 0x10:
        if (phase_ != Phase::DeviceSelect) return Error(cmd, ErrSelection);
        if (size != 4) return Error(cmd, ErrLength);
        if (std::string(data, data + 4) != SimBootDeviceCode(config.cpu)) return Error(cmd, ErrDeviceCode);
        // The RX231 goes straight to the bit rate, and its different acknowledgement reflects
        // that.
        phase_ = IsRx231() ? Phase::BitRate : Phase::ClockMode;
        return Ack(IsRx231() ? 0x46 : 0x06);
    case 0x11:
        if (IsRx231()) return Error(cmd, ErrCommand); // clocked from its own oscillator
        if (phase_ != Phase::ClockMode) return Error(cmd, ErrSelection);
        if (size != 1) return Error(cmd, ErrLength);
        if (std::find(config.clockModes.begin(), config.clockModes.end(), data[0]) == config.clockModes.end())
            return Error(cmd, ErrClockMode);
        phase_ = Phase::BitRate;
        return Ack();
    case 0x3F: {
        if (phase_ != Phase::BitRate) return Error(cmd, ErrSelection);
        if (size != 7) return Error(cmd, ErrLength);
        // The rate comes in units of 100 bit/s, high byte first: 04 80 is 1152, giving 115200.
        const uint32_t bps = uint32_t(data[0] << 8 | data[1]) * 100u;
        // The clock first, as the boot program checks it: input frequency,
        // ratios, operating frequencies; then the bit rate.
        if (const uint8_t error =
                SimBootClockError(config.cpu, uint16_t(data[2] << 8 | data[3]), data[4], data[5], data[6]))
            return Error(cmd, error);
        if (!SimBootSupportedBitRate(bps)) return Error(cmd, ErrBitRate);
        phase_ = Phase::BitRateConfirm;
        // The UART switches to the new rate right after the acknowledgement,
        // and hears nothing until it has.
        Reply({0x06}, 0, [this, bps] {
            line_.SetDeviceBaud(bps);
            // Counted from the moment the acknowledgement is sent; OnReceive discards what arrives
            // earlier than this.
            switchingUntilUs_ = line_.NowUs() + config.bitRateSwitchUs;
        });
        return;
    }
    case 0x06: phase_ = Phase::Transition; return Ack();
    case 0x40:
        if (phase_ != Phase::Transition) return Error(cmd, ErrSelection);
        // With protection on, 0x16 asks for the ID code and the command state is reached through
        // 0x60 instead.
        if (config.idProtection) {
            phase_ = Phase::IdCode;
            return Reply({0x16});
        }
        phase_ = Phase::Commands;
        return Reply({uint8_t(IsRx231() ? 0x06 : 0x26)});
    case 0x60:
        if (phase_ != Phase::IdCode) return Error(cmd, ErrSelection);
        if (size != 16) return Error(cmd, ErrLength);
        ++idCodesHeard;
        // Compares all 16 bytes, zeros included. A wrong code leaves the phase at IdCode, so the
        // host can try again.
        if (std::string(data, data + 16) != config.idCode) return Error(cmd, ErrIdCode);
        phase_ = Phase::Commands;
        return Ack(IsRx231() ? 0x06 : 0x26);
    default: return Error(cmd, ErrCommand);
    }
}

void SimBootRx::HandleCommand(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    const uint8_t* data = frame.size() > 2 ? &frame[2] : nullptr;
    const size_t size = frame.size() > 2 ? frame.size() - 3 : 0;
    std::vector<uint8_t> d;
    switch (cmd) {
    case 0x42:
        if (IsRx231()) return Error(cmd, ErrCommand); // no user boot area
        // Kept for HandleProgram, since the programming frames carry an address but no area.
        target_ = Area::UserBoot;
        phase_ = Phase::ProgramData;
        return Ack();
    case 0x43:
        target_ = Area::UserArea;
        phase_ = Phase::ProgramData;
        return Ack();
    case 0x48: phase_ = Phase::EraseBlocks; return Ack();
    case 0x4A:
        if (IsRx231()) return Error(cmd, ErrCommand);
        PutBe32(d, memory_.Sum(Area::UserBoot));
        return DataReply(0x5A, d);
    case 0x4B: PutBe32(d, memory_.Sum(Area::UserArea)); return DataReply(0x5B, d);
    case 0x61: PutBe32(d, memory_.DataFlashSum()); return DataReply(0x71, d);
    case 0x4C:
        if (IsRx231()) return Error(cmd, ErrCommand);
        return memory_.Blank(Area::UserBoot) ? Ack() : Error(cmd, ErrNotErased);
    case 0x4D: return memory_.Blank(Area::UserArea) ? Ack() : Error(cmd, ErrNotErased);
    case 0x52:
    case 0xFF: return HandleRead(frame);
    case 0x71:
    case 0x77: {
        if (size != 4) return Error(cmd, ErrLength);
        // The frame holds the area and the three low address bytes; the top byte is taken as 0xFF.
        // So 01 FF F8 00 means 0xFFFFF800.
        const uint32_t address = 0xFF000000u | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
        const int block = memory_.BlockIndex(address);
        if (data[0] != 0x01 || block < 0) return Error(cmd, ErrAddress);
        // 0x00 reports a locked block and 0x40 an unlocked one, whether or not lock bits are
        // enabled.
        if (cmd == 0x71) return Reply({uint8_t(memory_.Locked(block) ? 0x00 : 0x40)});
        memory_.Lock(block);
        return Ack(0x06, config.programDelayUs);
    }
    // These two switch whether the bits are obeyed; the bits themselves stay as they are.
    case 0x7A: memory_.lockBitsEnabled = true; return Ack();
    case 0x75: memory_.lockBitsEnabled = false; return Ack();
    case 0x9F: {
        // A fault may alter the reported value but not the flash. The answer is high byte first,
        // with no size or sum.
        const uint16_t crc = faults_.ReportedCrc(memory_.Crc());
        return Reply({0x9F, uint8_t(crc >> 8), uint8_t(crc)});
    }
    default: return Error(cmd, ErrCommand);
    }
}

void SimBootRx::HandleRead(const std::vector<uint8_t>& frame) {
    // 0xFF reads like 0x52; the answer is always a 0x52 reply.
    const size_t size = frame.size() - 3;
    // Nine bytes are the area, a four-byte address and a four-byte count. A frame under three
    // bytes wraps size to a huge number and is refused here too, before data is read.
    if (size != 9) return Error(0x52, ErrLength);
    const uint8_t* data = &frame[2];
    // Area 0x00 is the user boot area (none on an RX231), 0x01 the user area.
    if (data[0] > 0x01) return Error(0x52, ErrAddress);
    const Area area = data[0] == 0x00 ? Area::UserBoot : Area::UserArea;
    const uint32_t address = Be32(data + 1), n = Be32(data + 5);
    // Zero needs its own test, because Holds accepts an empty range.
    if (n == 0 || !memory_.Holds(area, address, n)) return Error(0x52, ErrAddress);
    const bool userArea = area == Area::UserArea;
    if (userArea && faults_.RefusesRead(address, n)) return Error(0x52, ErrAddress);
    std::vector<uint8_t> bytes = memory_.Read(area, address, n);
    // Alters the copy just read, so the flash keeps its contents.
    if (userArea) faults_.CorruptRead(bytes, address);
    std::vector<uint8_t> reply = {0x52};
    // The count takes four bytes here, which DataReply cannot write, so the reply is put together
    // by hand.
    PutBe32(reply, n);
    reply.insert(reply.end(), bytes.begin(), bytes.end());
    reply.push_back(SumOf(reply));
    Reply(std::move(reply));
}

void SimBootRx::HandleProgram(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    if (cmd != 0x50) return Error(cmd, ErrCommand);
    // Programming frames have no size byte: the address starts at index 1 and the data at index 5.
    const uint32_t address = Be32(&frame[1]);
    if (address == EndAddress) {
        phase_ = Phase::Commands;
        return Ack();
    }
    // Must come before UnitBlank, which indexes the area unchecked.
    if (address % Unit != 0 || !memory_.Holds(target_, address, Unit)) return Error(cmd, ErrAddress);
    if (!memory_.UnitBlank(target_, address)) return Error(cmd, ErrNotErased);
    if (faults_.RefusesProgram(address)) return Error(cmd, ErrWrite);
    // Lock bits belong to the erase blocks of the user area, so the user boot area skips this
    // test.
    if (target_ == Area::UserArea && memory_.WriteProtected(memory_.BlockIndex(address))) return Error(cmd, ErrWrite);
    memory_.Program(target_, address, &frame[5]);
    Ack(0x06, config.programDelayUs);
}

void SimBootRx::HandleErase(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    const size_t size = frame.size() > 2 ? frame.size() - 3 : 0;
    int block = -1;
    // The RX231 names a block by an address in it, the others by its number. Each form has its own
    // end marker, tested first so that it is not taken for a block.
    if (IsRx231() && cmd == 0x59) {
        if (size != 4) return Error(cmd, ErrLength);
        const uint32_t address = Be32(&frame[2]);
        if (address == EndAddress) {
            phase_ = Phase::Commands;
            return Ack();
        }
        block = memory_.BlockIndex(address);
        if (block < 0) return Error(cmd, ErrAddress);
        if (faults_.RefusesEraseAt(memory_, block)) return Error(cmd, ErrErase);
    } else if (!IsRx231() && cmd == 0x58) {
        if (size != 1) return Error(cmd, ErrLength);
        if (frame[2] == 0xFF) {
            phase_ = Phase::Commands;
            return Ack();
        }
        block = frame[2];
        if (size_t(block) >= memory_.BlockCount()) return Error(cmd, ErrBlockNumber);
        if (faults_.RefusesEraseBlock(block)) return Error(cmd, ErrErase);
    } else {
        return Error(cmd, ErrCommand);
    }
    if (memory_.WriteProtected(block)) return Error(cmd, ErrErase);
    memory_.Erase(block);
    // The flash is already erased; just the answer waits, in proportion to the size. A 2 KB block
    // counts 2 and a 16 KB block 16.
    Ack(0x06, config.eraseDelayUsPerKB * (memory_.Block(block).size / 1024));
}

void SimBootRx::Reply(std::vector<uint8_t> bytes, uint64_t delayUs, std::function<void()> afterSend) {
    faults_.Mangle(bytes, currentCommand_);
    // Answers leave in the order the commands came, however long each took.
    const uint64_t now = line_.NowUs();
    // If one answer is due at 6100 and a later command would be answered at 1300, the second is
    // held back to 6100 as well.
    const uint64_t at = std::max(now + config.replyDelayUs + delayUs + faults_.LateUs(), busyUntilUs_);
    busyUntilUs_ = at;
    const uint64_t gen = generation_;
    std::weak_ptr<bool> alive = alive_;
    line_.After(at - now, [this, alive, gen, bytes = std::move(bytes), afterSend = std::move(afterSend)] {
        // Expiry is tested first, because generation_ can be read only while the object exists.
        if (alive.expired() || gen != generation_) return;
        line_.Send(bytes.data(), bytes.size());
        // Runs after Send, so a change of rate cannot affect the acknowledgement that announces
        // it.
        if (afterSend) afterSend();
    });
}

void SimBootRx::Ack(uint8_t ack, uint64_t delayUs) { Reply({ack}, delayUs); }

void SimBootRx::Error(uint8_t command, uint8_t code) {
    lastError_ = code;
    // The error reply is the command with its top bit set: 0x50 gives 0xD0, while 0x9F stays 0x9F.
    Reply({uint8_t(command | 0x80), code});
}

// The size is one byte, enough for 255 bytes of data, or with wideSize two, high byte first:
// 0x0123 bytes give 01 23. The sum covers code, size and data.
void SimBootRx::DataReply(uint8_t code, const std::vector<uint8_t>& data, bool wideSize) {
    std::vector<uint8_t> reply = {code};
    if (wideSize) reply.push_back(uint8_t(data.size() >> 8));
    reply.push_back(uint8_t(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(SumOf(reply));
    Reply(std::move(reply));
}
