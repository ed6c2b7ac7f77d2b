/*
 * Runs the command exchanges with the reader/writer and its interface board over one programming
 * controller. A command is traced if tracing is on, sent after a flush, and its reply is awaited
 * for a limited time and then taken from the receive ring. The version, model, program-mode and
 * mode-query commands also record in ReplyReceived whether a reply came, while those that go
 * through AwaitAck judge only the acceptance. Changing the bit rate combines two exchanges: the
 * mode must be accepted before the restart is sent.
 */
#include "RwCommands.h"

#include "RwTimings.h"

namespace {
const char* const TimeOverText = "Time Over(10)";

// Shared by both version queries, which differ only in their frame, so each overwrites the same
// RomVersion. On a timeout the earlier text stays there, and only the return value and
// ReplyReceived tell that it is old.
int ReadVersion(TFlashWrRXCont& c, const RwBytes& frame, bool show) {
    if (c.fDispTxInfo) {
        c.AddTrace("ＲＯＭのバージョン情報", false);
        c.AddTrace(HexBytes(frame.data(), int(frame.size())), true);
    }
    c.SendBytes(frame, true);
    if (!c.WaitForBytes(RwTextReplyLength, RwReplyTimeoutMs)) {
        c.AddTrace(TimeOverText, false);
        c.ReplyReceived = false;
        return 0;
    }
    // The status byte is not looked at: the text stands at its fixed place.
    c.RomVersion = ReplyText(TakeReply(c, RwTextOffset + RwTextLength));
    if (show) c.AddTrace("ROM Version : " + c.RomVersion, true);
    c.ReplyReceived = true;
    return 1;
}
} // namespace

// The mask goes to the trace here and to SendBytes as well, so a hidden part must be given once
// for both.
void SendRwFrame(TFlashWrRXCont& c, const char* traceName, const RwBytes& frame, bool forceHex, TraceMask mask) {
    if (c.fDispTxInfo) {
        c.AddTrace(traceName, false);
        c.AddTrace(HexBytesMasked(frame.data(), int(frame.size()), mask), forceHex);
    }
    c.SendBytes(frame, true, mask);
}

// Does not wait: the count must not exceed what WaitForBytes has confirmed.
RwBytes TakeReply(TFlashWrRXCont& c, int count) {
    RwBytes r(static_cast<size_t>(count));
    for (auto& b : r) b = c.RxReadByte();
    return r;
}

// Waits for the whole reply but takes only its head, so the rest stays in the ring until the flush
// before the next command. A timeout and a refusal both give false.
bool AwaitAck(TFlashWrRXCont& c, int n) {
    if (!c.WaitForBytes(n, RwReplyTimeoutMs)) return false;
    return ReplyAccepted(TakeReply(c, RwAckHeadLength));
}

// No reply is awaited, so 1 means only that the command was sent and the pause has passed.
int RestartReaderWriter(TFlashWrRXCont& c) {
    SendRwFrame(c, "RW_RESTART_CMD: ", RestartReaderWriterFrame());
    c.Pause(RwRestartPauseMs);
    return 1;
}

int RestartIfBoard(TFlashWrRXCont& c) {
    SendRwFrame(c, "IF_RESTART_CMD: ", RestartIfBoardFrame());
    c.Pause(RwRestartPauseMs);
    // Checked after the pause, so the reply timeout starts only once the board has had its restart
    // time.
    return AwaitAck(c, RwIfRestartReplyLength) ? 1 : 0;
}

int ReadRomVersion(TFlashWrRXCont& c, bool show) { return ReadVersion(c, RomVersionQueryFrame(), show); }

int ReadIfRomVersion(TFlashWrRXCont& c, bool show) { return ReadVersion(c, IfRomVersionQueryFrame(), show); }

int ReadModelName(TFlashWrRXCont& c, bool show) {
    c.RxFlush();
    SendRwFrame(c, "機種名（ModelName）の取得", ModelNameQueryFrame());
    if (!c.WaitForBytes(RwTextReplyLength, RwReplyTimeoutMs)) {
        c.ReplyReceived = false;
        return 0;
    }
    c.ModelName = ReplyText(TakeReply(c, RwTextOffset + RwTextLength));
    if (show) c.AddTrace("Module : " + c.ModelName, true);
    c.ReplyReceived = true;
    return 1;
}

// The read result has to count too, because after a timeout ModelName may still hold a matching
// name from an earlier query.
int CheckModel(TFlashWrRXCont& c, bool show) {
    const int read = ReadModelName(c, show);
    // A name that ends early with a zero byte counts when it is a beginning
    // of the supported name, but only once the model proper is there.
    const std::string& name = c.ModelName;
    const std::string supported = SupportedModelName;
    // "M515V7" and "M515V7" with one to three blanks match; "M515V" is too short, and "M515V70"
    // differs from the supported name at its seventh character.
    const bool match = name.size() >= SupportedModelMinLength && name.size() <= supported.size() &&
                       supported.compare(0, name.size(), name) == 0;
    return read && match ? 1 : 0;
}

int EnterProgramMode(TFlashWrRXCont& c, bool* refused) {
    // Set before any early return, so the caller never sees an old value; a missing guard code or
    // a timeout leaves it false.
    if (refused) *refused = false;
    c.RxFlush();
    const std::string& guard = c.Deployment.GuardCode;
    if (!IsValidGuardCode(guard)) {
        c.AddTrace("NG: ST_PROG_MODE: ガードコードが設定されていないか不正です (設定ファイルの [Device] GuardCode "
                   "に9桁の数字を設定してください)",
                   true);
        c.ReplyReceived = false;
        return 0;
    }
    // Keeps the guard code out of the trace; the range must follow the frame layout if that
    // changes.
    const TraceMask hideGuard{RwGuardCodeOffset, RwGuardCodeLength};
    SendRwFrame(c, "ST_PROG_MODE: ", ProgramModeFrame(guard), false, hideGuard);
    if (c.WaitForBytes(RwProgramModeReplyLength, RwProgramModeTimeoutMs)) {
        const RwBytes reply = TakeReply(c, RwProgramModeReplyLength);
        c.AddTrace(ReplyAccepted(reply) ? "ACK Recieve" : "Error", false);
        if (refused) *refused = !ReplyAccepted(reply);
        c.ReplyReceived = true;
    } else {
        c.AddTrace(TimeOverText, false);
        c.ReplyReceived = false;
    }
    // A reader/writer that did not take the command shows up at the boot-mode
    // connection that follows.
    return 1;
}

uint8_t ReaderWriterRateBits(int32_t bitsPerSecond) {
    switch (bitsPerSecond) {
    case 9600: return 0x40;
    case 38400: return 0x80;
    case 115200: return 0xC0;
    default: return 0x00;
    }
}

int ChangeReaderWriterBitRate(TFlashWrRXCont& c, TOpModes& modes, int32_t bitsPerSecond) {
    if (!c.CommX1.Connected()) return 0;
    try {
        // Only the top two bits carry the rate and the other six are kept: flags 0xE5 with 38400
        // become 0x25, then 0xA5.
        modes.OpModeFlags = uint8_t((modes.OpModeFlags & 0x3F) | ReaderWriterRateBits(bitsPerSecond));
        auto send = [&] {
            return SetOperationMode(c, modes.OpMode1, modes.OpMode2, true, modes.OpModeWord, modes.OpModeFlags);
        };
        // The result of this first sending is ignored; the loop below decides, and it stops at the
        // first acceptance.
        send();
        int accepted = 0;
        for (int attempt = 0; attempt < RwModeSetRetries && !accepted; ++attempt) accepted = send();
        if (!accepted) return 0;
        // The reader/writer takes the new rate when it restarts.
        RestartReaderWriter(c);
        return 1;
    } catch (...) {
        return 0;
    }
}

int SetEspSysMode(TFlashWrRXCont& c) {
    SendRwFrame(c, "ESP32_PARAM_SYSMODE: ", EspSysModeFrame());
    return AwaitAck(c, RwEspReplyLength) ? 1 : 0;
}

int SetEspUart(TFlashWrRXCont& c, uint8_t code1, uint8_t code2, uint8_t param) {
    if (code1 > 0x0F || code2 > 0x0F) return 0; // they share one byte
    SendRwFrame(c, "ESP32_PARAM_UART: ", EspUartFrame(code1, code2, param));
    return AwaitAck(c, RwEspReplyLength) ? 1 : 0;
}

int ReadOperationMode(TFlashWrRXCont& c, uint8_t& mode1, uint8_t& mode2, uint8_t& flags) {
    SendRwFrame(c, "DousaModeSet: ", OperationModeQueryFrame());
    // On a timeout the three output values are left as the caller had them.
    if (!c.WaitForBytes(RwOpModeReplyLength, RwReplyTimeoutMs)) {
        c.ReplyReceived = false;
        return 0;
    }
    // Only the three mode bytes are taken; the status is not looked at.
    const TOpModeReply r = ReadOpModeReply(TakeReply(c, 8));
    mode1 = r.mode1;
    mode2 = r.mode2;
    flags = r.flags;
    c.ReplyReceived = true;
    return 1;
}

int SetOperationMode(TFlashWrRXCont& c, uint8_t mode1, uint8_t mode2, bool option, uint16_t word, uint8_t flags) {
    SendRwFrame(c, "DousaModeSet: ", OperationModeSetFrame(mode1, mode2, option, word, flags));
    return AwaitAck(c, RwModeSetReplyLength) ? 1 : 0;
}

int SetTransmitter(TFlashWrRXCont& c, uint8_t value) {
    SendRwFrame(c, "TXON_OFF_CMD: ", TransmitterFrame(value));
    return AwaitAck(c, RwTransmitterReplyLength) ? 1 : 0;
}

// On failure reply and length stay unchanged. On success length counts only what reply holds:
// asking for 10 bytes yields 7 and sets length to 7.
int PassThroughCommand(TFlashWrRXCont& c, uint8_t command, std::span<const uint8_t> data, RwBytes& reply, int& length) {
    // The lower limit keeps the second TakeReply count from going negative, which would turn into
    // a huge size.
    if (data.size() > size_t(RwMaxData) || length < RwAckHeadLength) return 0;
    SendRwFrame(c, "PassThroughCmd: ", BuildRwFrame(command, data));
    if (!c.WaitForBytes(length, RwReplyTimeoutMs)) return 0;
    if (!ReplyAccepted(TakeReply(c, RwAckHeadLength))) return 0;
    reply = TakeReply(c, length - RwAckHeadLength);
    length -= RwAckHeadLength;
    return 1;
}
