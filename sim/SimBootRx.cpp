#include "SimBootRx.h"
#include "SimBootLayout.h"

#include <algorithm>
#include <initializer_list>

using namespace simboot;

namespace {
// A frame whose bytes stop arriving for this long is dropped, so a lost byte
// does not leave the boot program waiting for the rest forever.
constexpr uint64_t FrameGapUs = 200'000;

constexpr uint32_t Unit = 256;
constexpr uint32_t EndAddress = 0xFFFFFFFFu;

// Error codes of the boot program.
constexpr uint8_t ErrSum = 0x11;
constexpr uint8_t ErrDeviceCode = 0x21;
constexpr uint8_t ErrClockMode = 0x22;
constexpr uint8_t ErrBitRate = 0x24;
constexpr uint8_t ErrBlockNumber = 0x29;
constexpr uint8_t ErrAddress = 0x2A;
constexpr uint8_t ErrLength = 0x2B;
constexpr uint8_t ErrErase = 0x51;
constexpr uint8_t ErrNotErased = 0x52;
constexpr uint8_t ErrWrite = 0x53;
constexpr uint8_t ErrSelection = 0x54;
constexpr uint8_t ErrIdCode = 0x61;
constexpr uint8_t ErrCommand = 0x80;

// Its own checksum: every frame, SUM included, adds up to 0.
bool SumOk(const std::vector<uint8_t>& frame) {
    uint8_t s = 0;
    for (uint8_t b : frame) s = uint8_t(s + b);
    return s == 0;
}
uint8_t SumOf(const std::vector<uint8_t>& bytes) {
    uint8_t s = 0;
    for (uint8_t b : bytes) s = uint8_t(s + b);
    return uint8_t(-s);
}

uint32_t Sum32(const std::vector<uint8_t>& bytes) {
    uint32_t s = 0;
    for (uint8_t b : bytes) s += b;
    return s;
}

bool IsOneOf(uint8_t b, std::initializer_list<uint8_t> set) {
    return std::find(set.begin(), set.end(), b) != set.end();
}

bool IsSingleByteCommand(uint8_t b) {
    return IsOneOf(b, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x27, 0x2A, 0x2B, 0x40, 0x42, 0x43,
                       0x48, 0x4A, 0x4B, 0x4C, 0x4D, 0x4F, 0x61, 0x75, 0x7A, 0x9D, 0x9F});
}

// command, size, data, SUM
bool IsSizedCommand(uint8_t b) { return IsOneOf(b, {0x10, 0x11, 0x3F, 0x60, 0x58, 0x59, 0x52, 0xFF, 0x71, 0x77}); }

bool IsInquiry(uint8_t b) { return (b >= 0x20 && b <= 0x2B) || b == 0x4F; }

// The error a refused command gets.
uint8_t RefusalCode(uint8_t command) {
    switch (command) {
    case 0x10: return ErrDeviceCode;
    case 0x11: return ErrClockMode;
    case 0x3F: return ErrBitRate;
    case 0x60: return ErrIdCode;
    case 0x58:
    case 0x59: return ErrErase;
    case 0x50: return ErrWrite;
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x48: return ErrSelection;
    default: return ErrCommand;
    }
}

bool SupportedBitRate(uint32_t bps) {
    for (uint32_t r : {9600u, 19200u, 38400u, 57600u, 115200u})
        if (bps == r) return true;
    return false;
}
} // namespace

SimBootRx::SimBootRx(DeviceLine& line, SimFlash& flash, SimBootConfig cfg)
    : config(std::move(cfg)), line_(line), flash_(flash) {
    locked_.assign(EraseBlocks(config.cpu).size(), false);
    userBoot_.assign(IsRx231() ? 0 : UserBootSize, 0xFF);
    dataFlash_.assign(IsRx231() ? 0x2000 : 0x8000, 0xFF);
}

SimBootRx::~SimBootRx() { *alive_ = false; }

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
    rx_.clear();
    busyUntilUs_ = 0;
    switchingUntilUs_ = 0;
    ++generation_; // answers of an earlier run are never sent
    lastError_ = 0;
    matchRefused_ = false;
    lockEnabled_ = true;
    commands.clear();
    idCodesHeard = 0;
}

void SimBootRx::OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) {
    if (phase_ == Phase::Off || count == 0) return;
    if (line_.NowUs() < switchingUntilUs_) {
        lostWhileSwitching += count;
        return;
    }
    if (phase_ == Phase::Matching) {
        Match(data, count, hostBaud);
        return;
    }
    std::vector<uint8_t> heard(count);
    HeardAs(data, count, hostBaud, line_.DeviceBaud(), heard.data());
    if (phase_ == Phase::MatchEnd) {
        for (size_t i = 0; i < heard.size() && phase_ == Phase::MatchEnd; ++i) {
            const uint8_t b = heard[i];
            if (b == 0x00) continue; // a 0x00 still under way when the answer went out
            if (b == 0x55 && !config.matchFails && !matchRefused_) {
                Reply({0xE6});
                phase_ = Phase::DeviceSelect;
            } else {
                Reply({0xFF});
                phase_ = Phase::Matching;
                zeros_ = 0;
            }
        }
        return;
    }
    const uint64_t now = line_.NowUs();
    if (!rx_.empty() && now - lastRxUs_ > FrameGapUs) rx_.clear();
    lastRxUs_ = now;
    rx_.insert(rx_.end(), heard.begin(), heard.end());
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
        if (++zeros_ < config.matchZeros) continue;
        const std::optional<SimBootFault> fault = TakeFault(0x00);
        if (fault && fault->kind == SimBootFaultKind::Silent) continue;
        if (fault && fault->kind == SimBootFaultKind::Vanish) {
            line_.Vanish();
            return;
        }
        matchRefused_ = fault && fault->kind == SimBootFaultKind::Refuse;
        if (fault && fault->kind == SimBootFaultKind::Late) faultLateUs_ = fault->lateUs;
        if (fault && fault->kind == SimBootFaultKind::Garble) faultGarble_ = fault->index;
        line_.SetDeviceBaud(hostBaud);
        Reply({0x00});
        faultLateUs_ = 0;
        faultGarble_.reset();
        phase_ = Phase::MatchEnd;
        if (i + 1 < count) OnReceive(data + i + 1, count - i - 1, hostBaud);
        return;
    }
}

long SimBootRx::FrameLength() const {
    const uint8_t cmd = rx_[0];
    if (phase_ == Phase::BitRateConfirm && cmd == 0x06) return 1;
    if (IsSingleByteCommand(cmd)) return 1;
    if (IsSizedCommand(cmd)) return rx_.size() < 2 ? -1 : long(rx_[1]) + 3;
    if (cmd == 0x50) {
        if (rx_.size() < 5) return -1;
        return Be32(&rx_[1]) == EndAddress ? 6 : 6 + long(Unit);
    }
    return 0;
}

void SimBootRx::Parse() {
    while (!rx_.empty() && phase_ != Phase::Off) {
        const long n = FrameLength();
        if (n < 0 || rx_.size() < size_t(n)) return;
        if (n == 0) {
            // Not a command of this boot program.
            const uint8_t b = rx_.front();
            rx_.erase(rx_.begin());
            currentCommand_ = b;
            Error(b, ErrCommand);
            continue;
        }
        std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + n);
        rx_.erase(rx_.begin(), rx_.begin() + n);
        commands.push_back(frame[0]);
        if (config.silentCommand && *config.silentCommand == frame[0]) continue;
        currentCommand_ = frame[0];
        const std::optional<SimBootFault> fault = TakeFault(frame[0]);
        if (fault) {
            switch (fault->kind) {
            case SimBootFaultKind::Silent: continue;
            case SimBootFaultKind::Vanish: line_.Vanish(); return;
            case SimBootFaultKind::Refuse: Error(frame[0], RefusalCode(frame[0])); continue;
            case SimBootFaultKind::Late: faultLateUs_ = fault->lateUs; break;
            case SimBootFaultKind::Garble: faultGarble_ = fault->index; break;
            }
        }
        if (n > 1 && !SumOk(frame))
            Error(frame[0], ErrSum);
        else
            Handle(frame);
        faultLateUs_ = 0;
        faultGarble_.reset();
    }
}

std::optional<SimBootFault> SimBootRx::TakeFault(uint8_t command) {
    if (!config.fault || config.fault->command != command || config.fault->times == 0) return std::nullopt;
    SimBootFault& f = *config.fault;
    if (f.after > 0) {
        --f.after;
        return std::nullopt;
    }
    if (f.times > 0) --f.times;
    return f;
}

void SimBootRx::Handle(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    if (cmd == 0x9D) {
        // Restart into the firmware once the answer has left.
        phase_ = Phase::Off;
        std::weak_ptr<bool> alive = alive_;
        Reply({0x9D}, 0, [this, alive] {
            line_.After(config.resetDelayUs, [this, alive] {
                if (alive.expired()) return;
                if (onReset) onReset();
            });
        });
        return;
    }
    if (cmd == 0x4F) {
        DataReply(0x5F, {StatusCode(), lastError_});
        return;
    }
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

void SimBootRx::HandleSelection(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    if (IsInquiry(cmd) && phase_ != Phase::BitRateConfirm && phase_ != Phase::IdCode && Inquiry(cmd)) return;
    const uint8_t* data = frame.size() > 2 ? &frame[2] : nullptr;
    const size_t size = frame.size() > 2 ? frame.size() - 3 : 0;
    switch (cmd) {
    case 0x10:
        if (phase_ != Phase::DeviceSelect) return Error(cmd, ErrSelection);
        if (size != 4) return Error(cmd, ErrLength);
        if (std::string(data, data + 4) != DeviceCode()) return Error(cmd, ErrDeviceCode);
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
        const uint32_t bps = uint32_t(data[0] << 8 | data[1]) * 100u;
        // The clock first, as the boot program checks it: input frequency,
        // ratios, operating frequencies; then the bit rate.
        if (const uint8_t error = ClockError(uint16_t(data[2] << 8 | data[3]), data[4], data[5], data[6]))
            return Error(cmd, error);
        if (!SupportedBitRate(bps)) return Error(cmd, ErrBitRate);
        phase_ = Phase::BitRateConfirm;
        // The UART switches to the new rate right after the acknowledgement,
        // and hears nothing until it has.
        Reply({0x06}, 0, [this, bps] {
            line_.SetDeviceBaud(bps);
            switchingUntilUs_ = line_.NowUs() + config.bitRateSwitchUs;
        });
        return;
    }
    case 0x06: phase_ = Phase::Transition; return Ack();
    case 0x40:
        if (phase_ != Phase::Transition) return Error(cmd, ErrSelection);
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
        target_ = Target::UserBoot;
        phase_ = Phase::ProgramData;
        return Ack();
    case 0x43:
        target_ = Target::UserArea;
        phase_ = Phase::ProgramData;
        return Ack();
    case 0x48: phase_ = Phase::EraseBlocks; return Ack();
    case 0x4A:
        if (IsRx231()) return Error(cmd, ErrCommand);
        PutBe32(d, Sum32(userBoot_));
        return DataReply(0x5A, d);
    case 0x4B: PutBe32(d, Sum32(flash_.bytes)); return DataReply(0x5B, d);
    case 0x61: PutBe32(d, Sum32(dataFlash_)); return DataReply(0x71, d);
    case 0x4C:
        if (IsRx231()) return Error(cmd, ErrCommand);
        if (std::all_of(userBoot_.begin(), userBoot_.end(), [](uint8_t b) { return b == 0xFF; })) return Ack();
        return Error(cmd, ErrNotErased);
    case 0x4D:
        if (std::all_of(flash_.bytes.begin(), flash_.bytes.end(), [](uint8_t b) { return b == 0xFF; })) return Ack();
        return Error(cmd, ErrNotErased);
    case 0x52:
    case 0xFF: {
        // 0xFF reads like 0x52; the answer is always a 0x52 reply.
        if (size != 9) return Error(0x52, ErrLength);
        // Area 0x00 is the user boot area (none on an RX231), 0x01 the user area.
        if (data[0] > 0x01) return Error(0x52, ErrAddress);
        const Target t = data[0] == 0x00 ? Target::UserBoot : Target::UserArea;
        const uint32_t address = Be32(data + 1), n = Be32(data + 5);
        const std::vector<uint8_t>& mem = Memory(t);
        const uint64_t base = Base(t);
        if (n == 0 || address < base || uint64_t(address) + n > base + mem.size()) return Error(0x52, ErrAddress);
        auto covers = [&](const std::optional<uint32_t>& a) {
            return t == Target::UserArea && a && *a >= address && uint64_t(*a) < uint64_t(address) + n;
        };
        if (covers(config.refuseReadAddress)) return Error(0x52, ErrAddress);
        std::vector<uint8_t> reply = {0x52};
        PutBe32(reply, n);
        reply.insert(reply.end(), mem.begin() + (address - base), mem.begin() + (address - base) + n);
        if (covers(config.corruptReadAddress)) reply[5 + (*config.corruptReadAddress - address)] ^= 0x10;
        reply.push_back(SumOf(reply));
        return Reply(std::move(reply));
    }
    case 0x71:
    case 0x77: {
        if (size != 4) return Error(cmd, ErrLength);
        const uint32_t address = 0xFF000000u | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
        const int block = BlockIndex(address);
        if (data[0] != 0x01 || block < 0) return Error(cmd, ErrAddress);
        if (cmd == 0x71) return Reply({uint8_t(locked_[size_t(block)] ? 0x00 : 0x40)});
        locked_[size_t(block)] = true;
        return Ack(0x06, config.programDelayUs);
    }
    case 0x7A: lockEnabled_ = true; return Ack();
    case 0x75: lockEnabled_ = false; return Ack();
    case 0x9F: {
        uint16_t crc = FlashCrc();
        if (config.wrongCrc) crc ^= 0x5A5A;
        return Reply({0x9F, uint8_t(crc >> 8), uint8_t(crc)});
    }
    default: return Error(cmd, ErrCommand);
    }
}

void SimBootRx::HandleProgram(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    if (cmd != 0x50) return Error(cmd, ErrCommand);
    const uint32_t address = Be32(&frame[1]);
    if (address == EndAddress) {
        phase_ = Phase::Commands;
        return Ack();
    }
    std::vector<uint8_t>& mem = Memory(target_);
    const uint64_t base = Base(target_);
    if (address % Unit != 0 || address < base || uint64_t(address) + Unit > base + mem.size())
        return Error(cmd, ErrAddress);
    uint8_t* cell = &mem[address - base];
    if (!std::all_of(cell, cell + Unit, [](uint8_t b) { return b == 0xFF; })) return Error(cmd, ErrNotErased);
    if (config.refuseProgramAddress && *config.refuseProgramAddress / Unit == address / Unit)
        return Error(cmd, ErrWrite);
    if (target_ == Target::UserArea && lockEnabled_ && locked_[size_t(BlockIndex(address))])
        return Error(cmd, ErrWrite);
    std::copy(frame.begin() + 5, frame.begin() + 5 + Unit, cell);
    Ack(0x06, config.programDelayUs);
}

void SimBootRx::HandleErase(const std::vector<uint8_t>& frame) {
    const uint8_t cmd = frame[0];
    const std::vector<Block> blocks = EraseBlocks(config.cpu);
    const size_t size = frame.size() > 2 ? frame.size() - 3 : 0;
    int block = -1;
    if (IsRx231() && cmd == 0x59) {
        if (size != 4) return Error(cmd, ErrLength);
        const uint32_t address = Be32(&frame[2]);
        if (address == EndAddress) {
            phase_ = Phase::Commands;
            return Ack();
        }
        block = BlockIndex(address);
        if (block < 0) return Error(cmd, ErrAddress);
        if (config.refuseEraseAddress && BlockIndex(*config.refuseEraseAddress) == block) return Error(cmd, ErrErase);
    } else if (!IsRx231() && cmd == 0x58) {
        if (size != 1) return Error(cmd, ErrLength);
        if (frame[2] == 0xFF) {
            phase_ = Phase::Commands;
            return Ack();
        }
        block = frame[2];
        if (size_t(block) >= blocks.size()) return Error(cmd, ErrBlockNumber);
        if (config.refuseEraseBlock && *config.refuseEraseBlock == block) return Error(cmd, ErrErase);
    } else {
        return Error(cmd, ErrCommand);
    }
    if (lockEnabled_ && locked_[size_t(block)]) return Error(cmd, ErrErase);
    const Block& b = blocks[size_t(block)];
    EraseRange(b.start, b.size);
    locked_[size_t(block)] = false;
    Ack(0x06, config.eraseDelayUsPerKB * (b.size / 1024));
}

bool SimBootRx::EraseRange(uint32_t start, uint32_t size) {
    if (start < SimUserAreaBase) return false;
    std::fill_n(flash_.bytes.begin() + (start - SimUserAreaBase), size, uint8_t(0xFF));
    return true;
}

int SimBootRx::BlockIndex(uint32_t address) const {
    if (address < SimUserAreaBase) return -1;
    const std::vector<Block> blocks = EraseBlocks(config.cpu);
    for (size_t i = 0; i < blocks.size(); ++i)
        if (address >= blocks[i].start && address - blocks[i].start < blocks[i].size) return int(i);
    return -1;
}

bool SimBootRx::BlockLocked(uint32_t address) const {
    const int b = BlockIndex(address);
    return b >= 0 && locked_[size_t(b)];
}

std::vector<uint8_t>& SimBootRx::Memory(Target t) { return t == Target::UserBoot ? userBoot_ : flash_.bytes; }

uint32_t SimBootRx::Base(Target t) const { return t == Target::UserBoot ? UserBootBase : SimUserAreaBase; }

void SimBootRx::Reply(std::vector<uint8_t> bytes, uint64_t delayUs, std::function<void()> afterSend) {
    if (config.garble && config.garble->command == currentCommand_ && !bytes.empty()) {
        const size_t i = std::min(config.garble->index, bytes.size() - 1);
        bytes[i] ^= 0x55;
    }
    if (faultGarble_ && !bytes.empty()) bytes[std::min(*faultGarble_, bytes.size() - 1)] ^= 0x55;
    // Answers leave in the order the commands came, however long each took.
    const uint64_t now = line_.NowUs();
    const uint64_t at = std::max(now + config.replyDelayUs + delayUs + faultLateUs_, busyUntilUs_);
    busyUntilUs_ = at;
    const uint64_t gen = generation_;
    std::weak_ptr<bool> alive = alive_;
    line_.After(at - now, [this, alive, gen, bytes = std::move(bytes), afterSend = std::move(afterSend)] {
        if (alive.expired() || gen != generation_) return;
        line_.Send(bytes.data(), bytes.size());
        if (afterSend) afterSend();
    });
}

void SimBootRx::Ack(uint8_t ack, uint64_t delayUs) { Reply({ack}, delayUs); }

void SimBootRx::Error(uint8_t command, uint8_t code) {
    lastError_ = code;
    Reply({uint8_t(command | 0x80), code});
}

void SimBootRx::DataReply(uint8_t code, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> reply = {code, uint8_t(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(SumOf(reply));
    Reply(std::move(reply));
}
