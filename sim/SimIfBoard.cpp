/*
 * Answers the interface board's own commands and keeps two copies of the module parameters. Handle
 * recognises a request by its data length and leading bytes and returns an answer whose callbacks
 * do the changing: they write stored_ or call Restart, which copies stored_ into active_.
 * FixedBaud reads only active_, so a new rate has no effect until the board has restarted.
 */
#include "SimIfBoard.h"

namespace {
constexpr uint8_t SubRestart = 0x0A;
constexpr uint8_t SubRomVersion = 0x90;
constexpr uint8_t SubEspParam = 0x04;
constexpr uint8_t ParamSysMode = 0x08;
constexpr uint8_t ParamUart = 0x01;
} // namespace

uint32_t SimIfBoardUartBaud(uint8_t code1) {
    switch (code1) {
    case 1: return 9600;
    case 2: return 19200;
    case 3: return 38400;
    case 4: return 115200;
    default: return 0;
    }
}

SimIfBoard::SimIfBoard(const SimIfBoardConfig& c) : romVersion_(c.romVersion) {
    stored_ = {c.uartCode1, c.uartCode2, c.uartParam, c.sysMode};
    active_ = stored_;
}

void SimIfBoard::Restart() {
    active_ = stored_;
    ++restarts;
}

uint32_t SimIfBoard::FixedBaud() const { return SimIfBoardUartBaud(active_.uartCode1); }

SimRwAnswer SimIfBoard::Handle(const SimRwFrame& f) {
    SimRwAnswer a;
    const SimRwBytes& d = f.data;
    if (d.size() == 1 && d[0] == SubRestart) {
        a.reply = SimRwReply(SimRwOk, {SubRestart});
        a.afterReply = [this] { Restart(); };
    } else if (d.size() == 2 && d[0] == SubRomVersion) {
        SimRwBytes payload{SubRomVersion};
        const SimRwBytes text = SimRwPadded9(romVersion_);
        payload.insert(payload.end(), text.begin(), text.end());
        a.reply = SimRwReply(SimRwOk, payload);
    } else if (d.size() == 3 && d[0] == SubEspParam && d[1] == ParamSysMode) {
        const uint8_t mode = d[2];
        a.reply = SimRwReply(SimRwOk, {SubEspParam, ParamSysMode});
        a.action = [this, mode] { stored_.sysMode = mode; };
    } else if (d.size() == 4 && d[0] == SubEspParam && d[1] == ParamUart) {
        const uint8_t codes = d[2], param = d[3];
        a.reply = SimRwReply(SimRwOk, {SubEspParam, ParamUart});
        a.action = [this, codes, param] {
            // One byte carries both codes, the first in its low half: 0x42 stores uartCode1 = 2,
            // which is 19200 bit/s, and uartCode2 = 4.
            stored_.uartCode1 = codes & 0x0F;
            stored_.uartCode2 = codes >> 4;
            stored_.uartParam = param;
        };
    } else {
        // A refusal names the first data byte, or 0 for an empty frame, where d[0] must not be
        // read.
        a.reply = SimRwReply(SimRwRefused, {d.empty() ? uint8_t(0) : d[0]});
    }
    return a;
}
