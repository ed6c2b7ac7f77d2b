// How a simulated boot program is set up: which microcontroller it runs on,
// its ID code, how long it takes, and the faults a test can switch on (a
// failing flash block, a lying CRC, a lost or late frame). The parts of the
// boot program read it live, so a test may change it while the device runs.
#pragma once

#include <cstddef>
#include <cstdint>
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
