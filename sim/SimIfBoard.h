// The simulated interface board in front of the reader/writer: an ESP32
// module that passes the line through and answers its own commands (command
// byte 0x45): restart, ROM version, and the module's system mode and UART
// parameters. New parameters take effect when the board restarts.
#pragma once

#include "SimRwFrame.h"

#include <cstdint>
#include <string>

struct SimIfBoardConfig {
    std::string romVersion = "IFB V1.02"; // nine characters are reported
    // UART parameters stored in the module. The first code selects the rate
    // on the PC side: 0 follows the reader/writer, 1 9600, 2 19200, 3 38400,
    // 4 115200 bit/s.
    uint8_t uartCode1 = 0;
    uint8_t uartCode2 = 0;
    uint8_t uartParam = 2;
    uint8_t sysMode = 0;
};

class SimIfBoard {
  public:
    explicit SimIfBoard(const SimIfBoardConfig& config);

    // The answer to one of its frames.
    SimRwAnswer Handle(const SimRwFrame& frame);
    // The board restarts and takes the stored parameters.
    void Restart();

    // PC-side rate of the UART in effect, or 0 when it follows the reader/writer.
    uint32_t FixedBaud() const;

    struct Params {
        uint8_t uartCode1 = 0;
        uint8_t uartCode2 = 0;
        uint8_t uartParam = 0;
        uint8_t sysMode = 0;
    };
    const Params& Active() const { return active_; }
    const Params& Stored() const { return stored_; }
    const std::string& RomVersion() const { return romVersion_; }
    int restarts = 0;

  private:
    std::string romVersion_;
    Params stored_;
    Params active_;
};

// The PC-side rate of a UART code (0 for "follow the reader/writer").
uint32_t SimIfBoardUartBaud(uint8_t code1);
