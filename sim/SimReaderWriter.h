// The simulated ZK4 reader/writer: its firmware (framed commands, model name,
// ROM version, operation mode with its bit-rate code, program mode behind the
// guard code, EEPROM images, power values), the interface board in front of
// it when one is fitted, and the hand-over of the line to the
// microcontroller's boot program. It listens at one bit rate; a host at
// another rate is heard as garbage.
#pragma once

#include "DeviceLine.h"
#include "SimIfBoard.h"
#include "SimMcu.h"
#include "SimRwFrame.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

using SimEepromImage = std::array<uint8_t, 124>;

// The commands the simulated devices tell apart (for faults and the log).
enum class SimRwCommand {
    Unknown,
    RwRestart,
    ProgramMode,
    RomVersion,
    ModelName,
    OpModeQuery,
    OpModeSet,
    Transmitter,
    PowerQuery,
    EepromInit,
    EepromRead,
    EepromWrite,
    IfRestart,
    IfRomVersion,
    EspSysMode,
    EspUart,
    IfUnknown,
};
const char* SimRwCommandName(SimRwCommand c);
SimRwCommand SimRwClassify(const SimRwFrame& f);

struct SimRwOpMode {
    uint8_t mode1 = 0;
    uint8_t mode2 = 0;
    uint8_t flags = 0x08;
    uint16_t word = 0;
};

// Default EEPROM content (distinct, recognisable patterns).
SimEepromImage SimDefaultFactoryImage();
SimEepromImage SimDefaultAllDataImage();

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

// Ways a command can fail. `times` counts how often (-1: every time).
enum class SimRwFaultKind {
    Silent,    // no reply and no effect
    Refuse,    // a reply with status "1", no effect
    Short,     // the reply loses its last `cutBytes` bytes
    Late,      // the reply comes after `lateMs`
    WrongEcho, // an EEPROM read echoes another start value
    Forget,    // accepted, but without effect (a write that is lost)
    Garble,    // carried out, but one byte of the reply (`garbleIndex`) changes on its way: the sum no longer fits
    Reject,    // not carried out: status "1" with the sub-command alone, the data a query would carry left out
    Vanish,    // the device disappears from the line as the command arrives
};
struct SimRwFault {
    SimRwFaultKind kind = SimRwFaultKind::Silent;
    int times = -1;
    uint32_t lateMs = 1500;
    size_t cutBytes = 2;
    int after = 0;          // occurrences that pass unharmed before the fault starts
    size_t garbleIndex = 2; // the status byte; past the end: the last byte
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
    void SetFault(SimRwCommand command, SimRwFault fault) { faults_[command] = fault; }
    void ClearFaults() { faults_.clear(); }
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
    SimEepromImage& Factory() { return factory_; }
    SimEepromImage& AllData() { return allData_; }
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
    SimRwAnswer ReadEeprom(const SimRwFrame& f);
    SimRwAnswer WriteEeprom(const SimRwFrame& f);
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
    std::map<SimRwCommand, SimRwFault> faults_;

    uint32_t rwBaud_ = 19200;
    SimRwOpMode opMode_;
    SimRwOpMode storedOpMode_;
    std::string romVersion_;
    uint8_t transmitter_ = 0;
    SimEepromImage factory_;
    SimEepromImage allData_;
    bool bootActive_ = false;
    uint64_t rwBusyUntilUs_ = 0;
    uint64_t ifbBusyUntilUs_ = 0;
    // Bytes held back from the boot program while they may still turn out to
    // be a frame for the interface board: (as sent, as heard).
    std::vector<std::pair<uint8_t, uint8_t>> held_;
    uint64_t heldSinceUs_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
