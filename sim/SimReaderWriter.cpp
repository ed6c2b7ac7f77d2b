#include "SimReaderWriter.h"

#include <algorithm>

namespace {
constexpr uint8_t CmdQuery = 0x4F;
constexpr uint8_t CmdAction = 0x4E;
constexpr uint8_t CmdInterface = 0x45;

constexpr uint8_t SubRestart = 0x9D;
constexpr uint8_t SubProgramMode = 0x9B;
constexpr uint8_t SubRomVersion = 0x90;
constexpr uint8_t SubModelName = 0x93;
constexpr uint8_t SubOpMode = 0x00;
constexpr uint8_t OpModeStore = 0x10;
constexpr uint8_t SubTransmitter = 0x9E;
constexpr uint8_t SubPower = 0x84;
constexpr uint8_t SubEepromInit = 0x71;
constexpr uint8_t SubEepromBlock = 0x83;

// Where the all-data image keeps its four blocks (first byte, words).
struct Part {
    int offset;
    int words;
};
constexpr Part AllDataParts[4] = {{0, 20}, {40, 10}, {60, 8}, {76, 24}};
// Bytes of the factory image that an initialisation measures afresh.
constexpr std::pair<int, int> RenewedBytes[] = {{50, 51}, {62, 63}, {78, 123}};

uint32_t RateOfCode(uint8_t flags) {
    switch (flags >> 6) {
    case 1: return 9600;
    case 2: return 38400;
    case 3: return 115200;
    default: return 19200;
    }
}

SimRwBytes Padded9(const std::string& s) {
    SimRwBytes b(s.begin(), s.begin() + long(std::min<size_t>(s.size(), 9)));
    b.resize(9, ' ');
    return b;
}

SimRwBytes Concat(SimRwBytes a, const SimRwBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

const char* SimRwCommandName(SimRwCommand c) {
    switch (c) {
    case SimRwCommand::RwRestart: return "RwRestart";
    case SimRwCommand::ProgramMode: return "ProgramMode";
    case SimRwCommand::RomVersion: return "RomVersion";
    case SimRwCommand::ModelName: return "ModelName";
    case SimRwCommand::OpModeQuery: return "OpModeQuery";
    case SimRwCommand::OpModeSet: return "OpModeSet";
    case SimRwCommand::Transmitter: return "Transmitter";
    case SimRwCommand::PowerQuery: return "PowerQuery";
    case SimRwCommand::EepromInit: return "EepromInit";
    case SimRwCommand::EepromRead: return "EepromRead";
    case SimRwCommand::EepromWrite: return "EepromWrite";
    case SimRwCommand::IfRestart: return "IfRestart";
    case SimRwCommand::IfRomVersion: return "IfRomVersion";
    case SimRwCommand::EspSysMode: return "EspSysMode";
    case SimRwCommand::EspUart: return "EspUart";
    case SimRwCommand::IfUnknown: return "IfUnknown";
    default: return "Unknown";
    }
}

SimRwCommand SimRwClassify(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    const uint8_t sub = d.empty() ? 0xFF : d[0];
    if (f.command == CmdInterface) {
        if (sub == 0x0A) return SimRwCommand::IfRestart;
        if (sub == SubRomVersion) return SimRwCommand::IfRomVersion;
        if (sub == 0x04 && d.size() >= 2 && d[1] == 0x08) return SimRwCommand::EspSysMode;
        if (sub == 0x04 && d.size() >= 2 && d[1] == 0x01) return SimRwCommand::EspUart;
        return SimRwCommand::IfUnknown;
    }
    if (f.command == CmdAction) {
        if (d.size() == 7 && (sub == SubOpMode || sub == OpModeStore)) return SimRwCommand::OpModeSet;
        switch (sub) {
        case SubRestart: return SimRwCommand::RwRestart;
        case SubProgramMode: return SimRwCommand::ProgramMode;
        case SubTransmitter: return SimRwCommand::Transmitter;
        case SubEepromInit: return SimRwCommand::EepromInit;
        case SubEepromBlock: return SimRwCommand::EepromWrite;
        default: return SimRwCommand::Unknown;
        }
    }
    if (f.command == CmdQuery) {
        switch (sub) {
        case SubRomVersion: return SimRwCommand::RomVersion;
        case SubModelName: return SimRwCommand::ModelName;
        case SubOpMode: return SimRwCommand::OpModeQuery;
        case SubPower: return SimRwCommand::PowerQuery;
        case 0x70:
        case 0x72:
        case 0x73:
        case 0x7C:
        case SubEepromBlock: return SimRwCommand::EepromRead;
        default: return SimRwCommand::Unknown;
        }
    }
    return SimRwCommand::Unknown;
}

SimEepromImage SimDefaultFactoryImage() {
    SimEepromImage img;
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(0x11 + i * 7);
    return img;
}

SimEepromImage SimDefaultAllDataImage() {
    SimEepromImage img;
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(0xC3 + i * 13);
    return img;
}

SimReaderWriter::SimReaderWriter(DeviceLine& line, SimReaderWriterConfig config, SimFlash* flash, SimBootProgram* boot)
    : line_(line), config_(std::move(config)), flash_(flash), boot_(boot), ifb_(config_.ifBoard) {
    opMode_ = storedOpMode_ = config_.opMode;
    rwBaud_ = RateOfCode(storedOpMode_.flags);
    factory_ = config_.factoryImage;
    allData_ = config_.allDataImage;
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
    const uint32_t fixed = config_.ifBoardPresent ? ifb_.FixedBaud() : 0;
    if (fixed)
        line_.SetDeviceBaud(fixed);
    else if (!bootActive_)
        line_.SetDeviceBaud(rwBaud_);
}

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
    const bool ignored = forIfb ? !config_.ifBoardPresent || IfbBusy()
                                : bootActive_ || RwBusy() || (config_.ifBoardPresent && IfbBusy());
    seen.push_back({kind, f.command, f.data, line_.NowUs(), ignored});
    if (ignored) return;
    if (!forIfb) {
        Answer(kind, HandleFirmware(f, kind));
        return;
    }
    SimRwAnswer a = ifb_.Handle(f);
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
    std::optional<SimRwFault> fault;
    if (auto it = faults_.find(kind); it != faults_.end() && it->second.after > 0) {
        --it->second.after;
    } else if (it != faults_.end()) {
        fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    }
    const auto is = [&](SimRwFaultKind k) { return fault && fault->kind == k; };
    if (is(SimRwFaultKind::Silent)) return;
    if (is(SimRwFaultKind::Vanish)) {
        line_.Vanish();
        return;
    }

    uint64_t delayUs = config_.replyDelayUs + a.processUs;
    SimRwBytes reply = std::move(a.reply);
    std::function<void()> after = std::move(a.afterReply);
    if (is(SimRwFaultKind::Refuse)) {
        if (reply.empty()) return;
        SimRwSetStatus(reply, SimRwRefused);
        after = nullptr;
    } else if (is(SimRwFaultKind::Reject)) {
        if (reply.empty()) return;
        // The short refusal the firmware gives what it does not carry out.
        if (reply.size() <= 6)
            reply = SimRwBareReply(SimRwRefused);
        else
            reply = SimRwReply(SimRwRefused, reply[3] ? SimRwBytes{reply[4]} : SimRwBytes{});
        after = nullptr;
    } else {
        if (a.action && !is(SimRwFaultKind::Forget)) a.action();
        if (is(SimRwFaultKind::Short))
            reply.resize(reply.size() > fault->cutBytes ? reply.size() - fault->cutBytes : 0);
        if (is(SimRwFaultKind::Late)) delayUs = uint64_t(fault->lateMs) * 1000;
        if (is(SimRwFaultKind::WrongEcho) && reply.size() > 6) {
            ++reply[5]; // the start value of an EEPROM read
            SimRwMendSum(reply);
        }
        if (is(SimRwFaultKind::Garble) && !reply.empty())
            reply[std::min(fault->garbleIndex, reply.size() - 1)] ^= 0x55; // the sum is left as it was
    }
    std::weak_ptr<bool> alive = alive_;
    line_.After(delayUs, [this, alive, reply = std::move(reply), after = std::move(after)] {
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
    case SimRwCommand::RomVersion: a.reply = SimRwReply(SimRwOk, Concat({SubRomVersion}, Padded9(romVersion_))); break;
    case SimRwCommand::ModelName:
        a.reply = SimRwReply(SimRwOk, Concat({SubModelName}, Padded9(config_.modelName)));
        break;
    case SimRwCommand::OpModeQuery:
        a.reply = SimRwReply(SimRwOk, {SubOpMode, opMode_.mode1, opMode_.mode2, opMode_.flags, 0x01,
                                       uint8_t(opMode_.word >> 8), uint8_t(opMode_.word), 0x00, 0x00});
        break;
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
        const uint16_t p = transmitter_ ? config_.power : 0;
        const uint16_t r = config_.referencePower;
        a.reply =
            SimRwReply(SimRwOk, {SubPower, 0x00, uint8_t(p), uint8_t(p >> 8), uint8_t(r), uint8_t(r >> 8), 0x00, 0x00});
        break;
    }
    case SimRwCommand::EepromInit: {
        const bool scan = d.size() >= 2 && d[1] == 0x01;
        a.reply = SimRwReply(SimRwOk, {SubEepromInit});
        a.processUs = uint64_t(config_.eepromInitMs) * 1000;
        a.action = [this, scan] {
            // Fresh values at the measured positions; the rest of the
            // settings go back to the factory values.
            const uint8_t x = scan ? 0x5A : 0xA5;
            for (const auto& [first, last] : RenewedBytes)
                for (int i = first; i <= last; ++i) factory_[size_t(i)] ^= x;
            allData_ = factory_;
            ++eepromInits;
            lastInitScanMode = scan;
        };
        break;
    }
    case SimRwCommand::EepromRead: return ReadEeprom(f);
    case SimRwCommand::EepromWrite: return WriteEeprom(f);
    default: a.reply = SimRwReply(SimRwRefused, {d.empty() ? uint8_t(0) : d[0]}); break;
    }
    return a;
}

namespace {
// A window of words in one of the two images.
struct Area {
    uint8_t* bytes = nullptr;
    int words = 0;
};
} // namespace

SimRwAnswer SimReaderWriter::ReadEeprom(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    SimRwAnswer a;
    const uint8_t sub = d[0];
    const bool named = sub == SubEepromBlock;
    if (d.size() != (named ? 4u : 3u)) {
        a.reply = SimRwReply(SimRwRefused, {sub});
        return a;
    }
    const uint8_t start = d[named ? 2 : 1], n = d[named ? 3 : 2];
    Area area;
    auto part = [&](int k) { area = {allData_.data() + AllDataParts[k].offset, AllDataParts[k].words}; };
    if (sub == 0x70)
        part(0);
    else if (sub == 0x72)
        part(1);
    else if (sub == 0x73)
        part(2);
    else if (named && d[1] == 3)
        part(3);
    else if (named && d[1] == 254)
        area = {factory_.data(), 62};
    else if (named && d[1] == 255)
        area = {allData_.data(), 62};
    if (!area.bytes || start < 1 || start - 1 + n > area.words) {
        a.reply = SimRwReply(SimRwRefused, {sub, start, n});
        return a;
    }
    SimRwBytes payload;
    payload.reserve(3 + 2 * size_t(n));
    for (uint8_t b : {sub, start, n}) payload.push_back(b);
    const uint8_t* from = area.bytes + 2 * (start - 1);
    for (int i = 0; i < 2 * n; ++i) payload.push_back(from[i]);
    a.reply = SimRwReply(SimRwOk, payload);
    return a;
}

SimRwAnswer SimReaderWriter::WriteEeprom(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    SimRwAnswer a;
    a.reply = SimRwReply(SimRwRefused, {SubEepromBlock});
    if (d.size() < 4 || d.size() != 4 + 2 * size_t(d[3])) return a;
    const uint8_t block = d[1], start = d[2], n = d[3];
    Area area;
    if (block < 4)
        area = {allData_.data() + AllDataParts[block].offset, AllDataParts[block].words};
    else if (block == 255)
        area = {factory_.data(), 62};
    if (!area.bytes || start < 1 || start - 1 + n > area.words) return a;
    a.reply = SimRwReply(SimRwOk, {SubEepromBlock});
    a.action = [to = area.bytes + 2 * (start - 1), data = SimRwBytes(d.begin() + 4, d.end())] {
        std::copy(data.begin(), data.end(), to);
    };
    return a;
}
