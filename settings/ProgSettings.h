// Programming settings of the update tool: the record the controller copies,
// the loose settings of the main window and the reader/writer mode values.
#pragma once

#include <cstdint>
#include <string>

// Serial line and target microcontroller. A plain value record, copied whole.
struct TProgSettings {
    int32_t Port = 1;              // COM port number ("COM" + number); 0 is taken as 1
    int32_t BaudRate = 19200;      // host-side bit rate
    int32_t ParityBits = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int32_t FlowCont = 0;          // 1 hardware, 2 software, anything else none
    int32_t BpsMode = 1;           // index into the reader/writer speed list of the settings dialog
    uint8_t teibai1 = 4;           // multiplication ratio 1 of the target clock
    uint8_t teibai2 = 2;           // multiplication ratio 2 of the target clock
    float freq = 1356.0f / 100.0f; // input clock of the target in MHz
    int32_t BPSspeed = 19200;      // boot-mode programming bit rate
    int32_t fCPUType = 5;          // 5 RX231, 6 RX630, 7 RX63T
    int32_t fROMSize = 11;         // index into the ROM size list ("256K")
};

// CPU types the settings offer.
constexpr int32_t CpuRX231 = 5;
constexpr int32_t CpuRX630 = 6;
constexpr int32_t CpuRX63T = 7;

// Settings of the main window that are not part of the record.
struct TLooseSettings {
    int32_t ResWaitTime = 1000; // ms to wait after the target was told to reset
    int32_t fCpuProg = 1;       // always set: top 16 KB left alone, result checked by the device CRC
    int32_t fInit = 0;          // restore the EEPROM settings after a successful update
    int32_t fInitScanMode = 0;  // scan-mode variant of the EEPROM initialisation
    int32_t fDispDebugInfo = 0; // show debug lines of the log pane
    int32_t fDispTxInfo = 0;    // show transmit traces
    int32_t fDispRecInfo = 0;   // show receive traces
};

// Operation-mode values of the reader/writer, kept by the main window.
struct TOpModes {
    uint8_t OpMode1 = 0;
    uint8_t OpMode2 = 0;
    uint16_t OpModeWord = 0;
    uint8_t OpModeFlags = 8;
};

// Everything the main window keeps about programming, without any widget:
// the front ends own one of these and hand it to the core's sequences.
struct TMainState {
    TProgSettings Settings;
    TLooseSettings Loose;
    TOpModes OpModes;
    int32_t IfbFound = 0; // interface board found by the start-up connection in re-write mode
};

// Values the controller derives from the CPU type and the ROM size index.
struct TDeviceValues {
    std::string DeviceCode; // four ASCII characters sent by the boot-mode device selection
    uint32_t ImageStart = 0xFFFF0000u;
    uint32_t ImageEnd = 0xFFFFFFFFu;
    uint32_t CrcEnd = 0xFFFFBFFFu;
};

// The ROM size list of the settings dialog ("4K" ... "2M").
constexpr int RomSizeCount = 19;
const char* RomSizeText(int index); // nullptr outside 0..18

// Start address of the image range for a ROM size index (any index).
uint32_t ImageStartForRomSize(int32_t romSizeIndex);

// Device code for a CPU type; nullptr for a type without its own code.
const char* DeviceCodeForCpu(int32_t cpuType);

// Name of a CPU type ("RX231", "RX630", "RX63T"); nullptr for others.
const char* CpuName(int32_t cpuType);

// The derivation the controller runs whenever it takes over fCPUType and
// fROMSize: starts from the previous values, which some CPU types keep.
TDeviceValues DeriveDeviceValues(int32_t cpuType, int32_t romSizeIndex, const TDeviceValues& previous);
