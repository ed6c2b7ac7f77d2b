// The boot program of the simulated RX microcontroller (RX231, RX630 or
// RX63T): bit-rate matching, inquiries, device, clock and bit-rate selection,
// ID code protection, erase, 256-byte programming into the shared flash, memory
// read, lock bits, sum checks and the CRC command, and the reset back into the
// firmware. It talks only through its DeviceLine, so the same model runs under
// the virtual clock and on a pseudo-terminal. Faults can be switched on for
// tests.
#pragma once

#include "DeviceLine.h"
#include "SimMcu.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class SimBootCpu { RX231, RX630, RX63T };

// What a line or a failing device does to one command of the boot program.
enum class SimBootFaultKind {
    Silent, // the frame is lost: no answer, no effect
    Late,   // carried out, answered `lateUs` later than usual
    Garble, // carried out, one byte of the answer (`index`) changed on its way
    Refuse, // not carried out: an error reply (the 0x55 of the bit-rate matching: 0xFF)
    Vanish, // the device disappears from the line as the frame arrives
};
struct SimBootFault {
    SimBootFaultKind kind = SimBootFaultKind::Silent;
    // The command byte whose frames it hits; 0x00 stands for the bit-rate
    // matching (its 0x00 bytes and the 0x55).
    uint8_t command = 0x00;
    int after = 0;  // frames of that command that pass unharmed first
    int times = -1; // how often it hits then (-1: every time)
    uint64_t lateUs = 1'500'000;
    size_t index = 0; // past the end of the answer: its last byte
};

struct SimBootConfig {
    SimBootCpu cpu = SimBootCpu::RX231;

    // ID code protection: the state transition asks for a code, and only this
    // one opens the device (the demo reader/writer's IdCodeA).
    bool idProtection = true;
    std::string idCode = "ZK4-DEMO-IDCODEA";

    // Clock modes the clock mode inquiry reports (and the selection accepts).
    std::vector<uint8_t> clockModes = {0x00};
    // 0x00 bytes the boot program needs before it has measured the host's rate.
    int matchZeros = 3;

    // How long the boot program takes before it answers.
    uint64_t replyDelayUs = 300;
    uint64_t eraseDelayUsPerKB = 1000;
    uint64_t programDelayUs = 1000;
    // From the reset reply until the firmware runs again.
    uint64_t resetDelayUs = 2000;
    // After acknowledging a new bit rate the UART switches over; whatever
    // arrives meanwhile is lost. A host must pause before its confirmation
    // (the tool waits 100 ms).
    uint64_t bitRateSwitchUs = 30'000;

    // Faults.
    bool matchFails = false;                      // answer 0x55 with 0xFF
    std::optional<uint8_t> silentCommand;         // frames with this command byte get no answer
    std::optional<int> refuseEraseBlock;          // erase by block number: this block fails (0x51)
    std::optional<uint32_t> refuseEraseAddress;   // erase by address: the block holding it fails (0x51)
    std::optional<uint32_t> refuseProgramAddress; // programming this unit fails (0x53)
    bool wrongCrc = false;                        // the CRC command reports a wrong value
    // A memory read covering this address answers its byte changed, with a
    // right SUM: what a flash holding a wrong byte there would answer.
    std::optional<uint32_t> corruptReadAddress;
    // A memory read covering this address is refused (0x2A); reads below it
    // are answered, so a long read-out fails part way.
    std::optional<uint32_t> refuseReadAddress;
    struct Garble {
        uint8_t command;  // answers to this command byte ...
        size_t index = 0; // ... carry this byte changed (the last byte when past the end)
    };
    std::optional<Garble> garble;
    std::optional<SimBootFault> fault;
};

class SimBootRx : public SimBootProgram {
  public:
    SimBootRx(DeviceLine& line, SimFlash& flash, SimBootConfig config = {});
    ~SimBootRx() override;

    SimBootConfig config;

    // SimBootProgram
    void Enter() override;
    // SimDevice
    void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) override;

    // What a test can look at.
    bool Running() const { return phase_ != Phase::Off; }
    // The boot program's status code (0x11 waiting for the device selection ... 0x5F erase blocks).
    uint8_t StatusCode() const;
    uint8_t LastError() const { return lastError_; }
    bool LockBitsEnabled() const { return lockEnabled_; }
    bool BlockLocked(uint32_t address) const;
    // Command bytes of every whole frame heard, and the ID codes checked, since Enter().
    std::vector<uint8_t> commands;
    int idCodesHeard = 0;
    // Bytes that arrived while the UART was switching to a new bit rate.
    uint64_t lostWhileSwitching = 0;

    // The device's CRC over the user area up to 0xFFFFBFFF, as the CRC command reports it.
    uint16_t FlashCrc() const;

    // Erase blocks of the device: first address and size.
    struct Block {
        uint32_t start;
        uint32_t size;
    };
    static std::vector<Block> EraseBlocks(SimBootCpu cpu);

  private:
    enum class Phase {
        Off,
        Matching,
        MatchEnd,
        DeviceSelect,
        ClockMode,
        BitRate,
        BitRateConfirm,
        Transition,
        IdCode,
        Commands,
        ProgramData,
        EraseBlocks,
    };
    enum class Target { UserArea, UserBoot };

    void Match(const uint8_t* data, size_t count, uint32_t hostBaud);
    void Parse();
    // Length of the frame at the start of rx_: 0 = not a command, -1 = incomplete.
    long FrameLength() const;
    void Handle(const std::vector<uint8_t>& frame);
    void HandleSelection(const std::vector<uint8_t>& frame);
    void HandleCommand(const std::vector<uint8_t>& frame);
    void HandleProgram(const std::vector<uint8_t>& frame);
    void HandleErase(const std::vector<uint8_t>& frame);
    bool Inquiry(uint8_t command);
    // The error the new bit rate selection gets for these clock settings
    // (input in 0.01 MHz, the count of ratios, the two ratios); 0 for none.
    uint8_t ClockError(uint16_t freq100, uint8_t ratioCount, uint8_t ratio1, uint8_t ratio2) const;
    // The fault that hits this frame of `command`, counting it.
    std::optional<SimBootFault> TakeFault(uint8_t command);

    void Reply(std::vector<uint8_t> bytes, uint64_t delayUs = 0, std::function<void()> afterSend = {});
    void Ack(uint8_t ack = 0x06, uint64_t delayUs = 0);
    void Error(uint8_t command, uint8_t code);
    void DataReply(uint8_t code, const std::vector<uint8_t>& data);

    bool IsRx231() const { return config.cpu == SimBootCpu::RX231; }
    const char* DeviceCode() const;
    std::vector<uint8_t>& Memory(Target t);
    uint32_t Base(Target t) const;
    int BlockIndex(uint32_t address) const; // -1 outside the user area
    bool EraseRange(uint32_t start, uint32_t size);

    DeviceLine& line_;
    SimFlash& flash_;
    Phase phase_ = Phase::Off;
    Target target_ = Target::UserArea;
    int zeros_ = 0;
    std::vector<uint8_t> rx_;
    uint64_t lastRxUs_ = 0;
    uint64_t busyUntilUs_ = 0;
    uint64_t switchingUntilUs_ = 0;
    uint64_t generation_ = 0;
    uint8_t currentCommand_ = 0;
    // A fault on the answers to the frame being handled.
    uint64_t faultLateUs_ = 0;
    std::optional<size_t> faultGarble_;
    bool matchRefused_ = false;
    uint8_t lastError_ = 0;
    bool lockEnabled_ = true;
    std::vector<bool> locked_;
    std::vector<uint8_t> userBoot_;
    std::vector<uint8_t> dataFlash_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
