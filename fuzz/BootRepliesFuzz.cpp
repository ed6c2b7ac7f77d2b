// The boot program's replies: the boot-mode command menu item by item, as a
// maintenance user runs it, against a device that answers each write from
// the input; and the menu's reply decoders on their own.
//
// boot_replies input: one configuration byte (bits 0-1 the CPU type, bit 2
// fCpuProg, bits 3-5 the display flags), then the reply script
// (fuzz/ReplyScript.h).
// boot_decoders input: one byte choosing the decoder, then one whole reply
// (code, size, data, SUM) as the menu hands it over.
#include "FuzzBench.h"
#include "FuzzTargets.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "BootMenu.h"
#include "BootProgramming.h"
#include "SimBootRx.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace {
constexpr int32_t CpuTypes[] = {CpuRX231, CpuRX630, CpuRX63T, CpuRX231};

SimBootCpu SimCpuOf(int32_t cpuType) {
    return cpuType == CpuRX630 ? SimBootCpu::RX630 : cpuType == CpuRX63T ? SimBootCpu::RX63T : SimBootCpu::RX231;
}

void Configure(FuzzBench& b, uint8_t config) {
    b.state.Settings.fCPUType = CpuTypes[config & 3];
    b.state.Loose.fCpuProg = (config >> 2) & 1;
    SetDisplayFlags(b.state.Loose, (config >> 3) & 7);
}

// Whether a transmit trace shows an ID code's bytes in the clear.
bool TracesShowIdCode(const FuzzBench& b) {
    for (const std::string* code : {&b.c->Deployment.IdCodeA, &b.c->Deployment.IdCodeB}) {
        const std::string clear = HexBytes(reinterpret_cast<const uint8_t*>(code->data()), int(code->size()));
        for (const std::string& line : b.pane.lines)
            if (line.rfind("RX: ", 0) != 0 && line.find(clear) != std::string::npos) return true;
    }
    return false;
}

void RunMenu(FuzzBench& b) {
    TMainWindowCore& w = *b.w;
    TFlashWrRXCont& c = *b.c;
    // Matching, the inquiries and selections up to the state transition.
    MnCmdCheckClick(w);
    MnBootProgInfoClick(w);
    MnRX210_IDCheckClick(w);
    // The deployment's ID codes, as the update sends them when asked.
    BootTryIdCodes(c, 1, BootReply::StateIdCodeWanted);
    FUZZ_CHECK(!TracesShowIdCode(b));
    MnSelUSerAreaClick(w);
    MnWrite256BytesClick(w);
    MnSelUserBootAreaClick(w);
    MnWrite256BytesClick(w);
    MnSelEraseClick(w);
    MnBlockEraseClick(w);
    MnMemReadClick(w);
    MnUserBootSumCheckClick(w);
    MnUserAreaSumCheckClick(w);
    MnDataSumCheckClick(w);
    MnUserBootBlankCheckClick(w);
    MnUserAreaBlankCheckClick(w);
    MnReadLockBitStatusClick(w);
    MnProgLockBitClick(w);
    MnEnLockBitClick(w);
    MnDisaLockBitClick(w);

    // The readers with buffers of their own: a reply must fit, or it fails.
    std::array<uint8_t, 16> small{};
    int length = -1;
    if (BootStatusInquiry(c, small, length)) FUZZ_CHECK(length >= 3 && size_t(length) <= small.size());
    length = -1;
    if (BootReadMemory(c, 1, 0xFFFC0000u, 0, length, 256))
        FUZZ_CHECK(length >= 6 && length <= TFlashWrRXCont::ReplyBufferSize);
    BootReset(c);
}

// The menu run against the simulated boot program; the tool's side of it.
std::vector<RecordingBackend::Exchange> MenuAgainstSim(uint8_t config, bool idProtection, FuzzInput& seed) {
    FuzzBench b;
    Configure(b, config);
    SimFlash flash;
    flash.FillOldFirmware("ZK4V1.00A");
    SimBootConfig cfg;
    cfg.cpu = SimCpuOf(b.state.Settings.fCPUType);
    cfg.idProtection = idProtection;
    SimBootRx boot(b.TapLine(), flash, cfg);
    b.UseDevice(boot);
    boot.Enter();
    b.Start(true);
    RunMenu(b);
    seed = {config};
    const FuzzInput script = b.TappedScript();
    seed.insert(seed.end(), script.begin(), script.end());
    return b.recorder->exchanges;
}

// --- decoders
using Decoder = std::vector<std::string> (*)(const uint8_t*, int);
std::vector<std::string> DecodeLockBit(const uint8_t* reply, int length) {
    return length >= 1 ? BootDecodeLockBit(reply[0]) : std::vector<std::string>{};
}
constexpr Decoder Decoders[] = {
    BootDecodeSupportedDevices,
    BootDecodeClockModes,
    BootDecodeRatios,
    BootDecodeFrequencies,
    BootDecodeAreas,
    BootDecodeDataArea,
    BootDecodeProgramSize,
    BootDecodeDataAreaAvailability,
    BootDecodeStatus,
    BootDecodeSum,
    DecodeLockBit,
};
constexpr size_t DecoderCount = sizeof Decoders / sizeof Decoders[0];

// The decoder of the reply to a one-byte inquiry (or the lock-bit read).
int DecoderOf(uint8_t command) {
    switch (command) {
    case BootCmd::SupportedDeviceInquiry: return 0;
    case BootCmd::ClockModeInquiry: return 1;
    case BootCmd::RatioInquiry: return 2;
    case BootCmd::FrequencyInquiry: return 3;
    case BootCmd::UserBootAreaInquiry:
    case BootCmd::UserAreaInquiry: return 4;
    case BootCmd::DataAreaInquiry: return 5;
    case BootCmd::ProgramSizeInquiry: return 6;
    case BootCmd::DataAreaAvailabilityInquiry: return 7;
    case BootCmd::StatusInquiry: return 8;
    case BootCmd::UserBootSumCheck:
    case BootCmd::UserAreaSumCheck:
    case BootCmd::DataAreaSumCheck: return 9;
    case BootCmd::ReadLockBit: return 10;
    default: return -1;
    }
}

// Log lines go to a text widget: they must be UTF-8 whatever the device sent.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        size_t extra;
        if (b < 0x80)
            extra = 0;
        else if (b >= 0xC2 && b < 0xE0)
            extra = 1;
        else if ((b & 0xF0) == 0xE0)
            extra = 2;
        else if (b >= 0xF0 && b < 0xF5)
            extra = 3;
        else
            return false;
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}
} // namespace

int FuzzBootReplies(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzBench b;
    Configure(b, data[0]);
    b.UseScript(data + 1, size - 1);
    b.Start(true);
    RunMenu(b);
    return 0;
}

FuzzSeeds BootRepliesSeeds() {
    FuzzSeeds seeds;
    const struct {
        const char* name;
        uint8_t config;
        bool idProtection;
    } runs[] = {
        {"rx231", 0x0C, false},
        {"rx231-id-protected", 0x3C, true},
        {"rx630", 0x0D, false},
        {"rx63t-id-protected", 0x3E, true},
    };
    for (const auto& r : runs) {
        FuzzInput seed;
        MenuAgainstSim(r.config, r.idProtection, seed);
        seeds.push_back({r.name, seed});
    }
    return seeds;
}

int FuzzBootDecoders(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The reply alone in a buffer of its size: a decoder that reads past the
    // reply reads past the buffer. (The menu's buffer is never null, even for
    // an empty reply.)
    const size_t n = size - 1;
    const auto reply = std::make_unique<uint8_t[]>(n);
    std::copy(data + 1, data + size, reply.get());
    const Decoder decode = Decoders[data[0] % DecoderCount];
    for (const std::string& line : decode(reply.get(), int(n))) FUZZ_CHECK(IsUtf8(line));
    if (n >= 2) FUZZ_CHECK(IsUtf8(BootFormatFrequency(BootBigEndian16(reply.get()))));
    for (size_t i = 0; i < n; ++i) {
        const uint8_t v = reply[i];
        FUZZ_CHECK(IsUtf8(BootErrorText(v)));
        FUZZ_CHECK(IsUtf8(BootStatusText(v)));
    }
    return 0;
}

FuzzSeeds BootDecodersSeeds() {
    // The replies of the simulated boot programs to the menu's inquiries.
    std::map<std::string, FuzzInput> unique;
    for (uint8_t config : {uint8_t(0x08), uint8_t(0x09), uint8_t(0x0A)}) {
        FuzzInput script;
        for (const auto& e : MenuAgainstSim(config, false, script)) {
            if (e.written.empty() || (e.written.size() != 1 && e.written[0] != BootCmd::ReadLockBit)) continue;
            const int decoder = DecoderOf(e.written[0]);
            if (decoder < 0) continue;
            FuzzInput seed{uint8_t(decoder)};
            seed.insert(seed.end(), e.heard.begin(), e.heard.end());
            if (seed.size() < 2) continue;
            static const char* const cpus[] = {"rx231", "rx630", "rx63t"};
            unique[std::string(cpus[config & 3]) + "-" + BootHex(e.written[0], 2)] = seed;
        }
    }
    return FuzzSeeds(unique.begin(), unique.end());
}
