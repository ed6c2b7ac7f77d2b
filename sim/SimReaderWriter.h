// The simulated ZK4 reader/writer: its firmware (framed commands, model name,
// ROM version, operation mode with its bit-rate code, program mode behind the
// guard code, EEPROM images, power values), the interface board in front of
// it when one is fitted, and the hand-over of the line to the
// microcontroller's boot program. It listens at one bit rate; a host at
// another rate is heard as garbage.
//
// This file holds the firmware's commands and the line's hand-over. Its
// parts: the command kinds (SimRwCommands), the EEPROM (SimRwEeprom), the
// faults a test sets on commands (SimRwFaults) and the interface board
// (SimIfBoard).
#pragma once

#include "DeviceLine.h"
#include "SimIfBoard.h"
#include "SimMcu.h"
#include "SimRwCommands.h"
#include "SimRwEeprom.h"
#include "SimRwFaults.h"
#include "SimRwFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SimRwOpMode {
    uint8_t mode1 = 0;
    uint8_t mode2 = 0;
    uint8_t flags = 0x08;
    uint16_t word = 0;
};

struct SimReaderWriterConfig {
    std::string modelName = "M515V7   ";  // nine bytes are reported, padded with blanks
    // The firmware's version without a flash model; with one, the version
    // text in the flash (whoever builds the device puts a firmware with this
    // version there: SimFlash::FillOldFirmware).
    std::string romVersion = "ZK4V1.00A";
    std::string guardCode = "123456789";  // the demo value of the deployment settings
    // The stored operation mode; the top two bits of the flags select the bit
    // rate the firmware comes up at (0 19200, 1 9600, 2 38400, 3 115200).
    SimRwOpMode opMode;
    SimEepromImage factoryImage = SimDefaultFactoryImage();
    SimEepromImage allDataImage = SimDefaultAllDataImage();
    uint16_t power = 231;          // measured power while the transmitter is on
    uint16_t referencePower = 252; // measured reference power
    // The firmware is broken (a reader/writer whose last update failed): its
    // builder leaves the flash without firmware. With a flash model the flash
    // alone decides whether the microcontroller runs the firmware or stays in
    // its boot program (SimFlash::HoldsFirmware); without one, this does.
    bool bootAtPowerOn = false;
    bool ifBoardPresent = false;
    SimIfBoardConfig ifBoard;
    uint64_t replyDelayUs = 1000; // time to process a command
    uint32_t restartMs = 200;     // deaf after a restart for this long
    uint32_t eepromInitMs = 60;   // an initialisation takes this long
};

class SimReaderWriter : public SimDevice {
  public:
    // `flash` and `boot` are the microcontroller's, shared with its boot
    // program; either may be null (no flash: the configured version; no boot
    // program: after program mode the device falls silent).
    SimReaderWriter(DeviceLine& line, SimReaderWriterConfig config = {}, SimFlash* flash = nullptr,
                    SimBootProgram* boot = nullptr);
    ~SimReaderWriter() override;
    SimReaderWriter(const SimReaderWriter&) = delete;
    SimReaderWriter& operator=(const SimReaderWriter&) = delete;

    void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) override;
    void OnHostOpen() override { parser_.Reset(); }

    // Power off and on: the interface board and the firmware restart (or the
    // boot program starts, when there is no firmware).
    void PowerCycle();

    // --- faults
    void SetFault(SimRwCommand command, SimRwFault fault) { faults_.Set(command, fault); }
    void ClearFaults() { faults_.Clear(); }
    bool silentAll = false;
    // The firmware accepts a new operation mode but keeps its bit rate when it restarts.
    bool ignoreBitRateChange = false;

    // --- state
    const SimReaderWriterConfig& Config() const { return config_; }
    uint32_t Baud() const { return rwBaud_; } // the firmware's own rate
    const SimRwOpMode& OpMode() const { return opMode_; }
    const SimRwOpMode& StoredOpMode() const { return storedOpMode_; }
    const std::string& RomVersion() const { return romVersion_; }
    bool InBootProgram() const { return bootActive_; }
    bool TransmitterOn() const { return transmitter_ != 0; }
    SimEepromImage& Factory() { return eeprom_.factory; }
    SimEepromImage& AllData() { return eeprom_.allData; }
    const SimIfBoard& IfBoard() const { return ifb_; }

    struct Seen {
        SimRwCommand kind;
        uint8_t command;
        SimRwBytes data;
        uint64_t us;
        bool ignored; // arrived while the device was restarting, or no one to answer it
    };
    std::vector<Seen> seen;
    std::vector<SimRwCommand> SeenKinds() const;
    int restarts = 0;
    int programModeEntries = 0;
    int guardRejections = 0;
    int eepromInits = 0;
    bool lastInitScanMode = false;
    uint64_t DroppedBytes() const { return parser_.droppedBytes; }

  private:
    void Dispatch(const SimRwFrame& f);
    SimRwAnswer HandleFirmware(const SimRwFrame& f, SimRwCommand kind);
    void Answer(SimRwCommand kind, SimRwAnswer a);
    void RestartFirmware();
    void EnterBoot();
    // The microcontroller was reset: into the firmware, or back into its boot
    // program when the flash holds none.
    void McuReset();
    void ApplyLineRate();
    void PassToBoot(const uint8_t* raw, const uint8_t* heard, size_t n, uint32_t hostBaud);
    bool RwBusy() const;
    bool NoFirmware() const;
    void RefreshRomVersion();
    bool IfbBusy() const;

    DeviceLine& line_;
    SimReaderWriterConfig config_;
    SimFlash* flash_;
    SimBootProgram* boot_;
    SimIfBoard ifb_;
    SimRwParser parser_;
    SimRwFaults faults_;

    uint32_t rwBaud_ = 19200;
    SimRwOpMode opMode_;
    SimRwOpMode storedOpMode_;
    std::string romVersion_;
    uint8_t transmitter_ = 0;
    SimRwEeprom eeprom_;
    bool bootActive_ = false;
    uint64_t rwBusyUntilUs_ = 0;
    uint64_t ifbBusyUntilUs_ = 0;
    // Bytes held back from the boot program while they may still turn out to
    // be a frame for the interface board: (as sent, as heard).
    std::vector<std::pair<uint8_t, uint8_t>> held_;
    uint64_t heldSinceUs_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
