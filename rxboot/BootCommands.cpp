/*
 * Sends the boot program's commands and judges their replies, with one small function per command.
 * Inquiries and sum checks go through BootInquiry and fill the caller's buffer and length,
 * commands without parameters use BootSimpleCommand, and frames with parameters mostly use
 * SendAndAck. The CPU type in the settings decides which reply code counts as success for the
 * device selection, the state transition and the ID code check, so it must be set correctly before
 * those calls.
 */
#include "BootCommands.h"

#include "BootFrames.h"
#include "BootLink.h"
#include "BootTimings.h"

namespace {
bool IsRx231(const TFlashWrRXCont& c) { return c.Settings.fCPUType == CpuRX231; }

// The mask is empty unless a caller gives one; here only the ID code check does, for the part of
// the frame that holds the code.
int SendAndAck(TFlashWrRXCont& c, const BootFrame& frame, uint8_t expected, TraceMask mask = {}) {
    BootSendFrame(c, frame, mask);
    return BootReadAck(c, expected, BootReplyTimeoutMs);
}
} // namespace

int BootSupportedDeviceInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    // The inquiries differ only in the command and the reply code they expect. Pairing a command
    // with another's reply code would make a good answer look like a failure.
    return BootInquiry(c, BootCmd::SupportedDeviceInquiry, BootReply::SupportedDevices, buffer, length);
}
int BootClockModeInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::ClockModeInquiry, BootReply::ClockModes, buffer, length);
}
int BootRatioInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::RatioInquiry, BootReply::Ratios, buffer, length);
}
int BootFrequencyInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::FrequencyInquiry, BootReply::Frequencies, buffer, length);
}
int BootUserBootAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::UserBootAreaInquiry, BootReply::UserBootAreas, buffer, length);
}
int BootUserAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    // BootCheckAreaFit passes the connection's own ReplyBuffer here and parses the areas from it,
    // so that buffer must not be reused before the parsing is done.
    return BootInquiry(c, BootCmd::UserAreaInquiry, BootReply::UserAreas, buffer, length);
}
int BootProgramSizeInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::ProgramSizeInquiry, BootReply::ProgramSize, buffer, length);
}
int BootDataAreaAvailabilityInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::DataAreaAvailabilityInquiry, BootReply::DataAreaAvailability, buffer, length);
}
int BootDataAreaInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::DataAreaInquiry, BootReply::DataAreas, buffer, length);
}
int BootStatusInquiry(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::StatusInquiry, BootReply::Status, buffer, length);
}
int BootUserBootSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    // The sum checks take the same path as the inquiries, because their answer also carries data
    // and not just an acknowledgement.
    return BootInquiry(c, BootCmd::UserBootSumCheck, BootReply::UserBootSum, buffer, length);
}
int BootUserAreaSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::UserAreaSumCheck, BootReply::UserAreaSum, buffer, length);
}
int BootDataAreaSumCheck(TFlashWrRXCont& c, std::span<uint8_t> buffer, int& length) {
    return BootInquiry(c, BootCmd::DataAreaSumCheck, BootReply::DataAreaSum, buffer, length);
}

int BootSelectDevice(TFlashWrRXCont& c, const std::string& deviceCode) {
    // An RX231 acknowledges this command with a code of its own; the other types send the common
    // one.
    return SendAndAck(c, BootSelectDeviceFrame(deviceCode), IsRx231(c) ? BootReply::DeviceAckRx231 : BootReply::Ack);
}

int BootSelectClockMode(TFlashWrRXCont& c, uint8_t mode) {
    return SendAndAck(c, BootSelectClockModeFrame(mode), BootReply::Ack);
}

int BootSelectBitRate(TFlashWrRXCont& c, uint16_t bitRate100, uint16_t freq100, uint8_t ratio1, uint8_t ratio2) {
    const int accepted = SendAndAck(c, BootSelectBitRateFrame(bitRate100, freq100, ratio1, ratio2), BootReply::Ack);
    // The pause comes before the result is looked at, so it also follows a refusal. The
    // confirmation is sent only after an accepted selection, and both must succeed for a 1.
    c.Pause(BootBitRateSwitchMs);
    if (!accepted) return 0;
    return BootSimpleCommand(c, BootCmd::BitRateConfirm, BootReply::Ack);
}

int BootStateTransition(TFlashWrRXCont& c, uint8_t& status) {
    // Cleared first, so a time-out does not leave an earlier status with the caller.
    status = 0;
    BootSendFrame(c, BootSingleFrame(BootCmd::StateTransition));
    if (!BootWaitBytes(c, BootReplyTimeoutMs, 1)) return 0;
    status = c.RxReadByte();
    // A wanted ID code counts as success too. The caller has to look at `status` to tell it from
    // the ready state, in which no code is asked for.
    if (status == BootReply::StateIdCodeWanted) return 1;
    // An unexpected byte returns 0, yet stays in `status` for the caller to report.
    return status == (IsRx231(c) ? BootReply::StateReadyRx231 : BootReply::StateReadyOthers) ? 1 : 0;
}

int BootCheckIdCode(TFlashWrRXCont& c, const std::array<uint8_t, 16>& code) {
    // Here it is the other types that answer with a special code, the reverse of the device
    // selection.
    return SendAndAck(c, BootCheckIdCodeFrame(code), IsRx231(c) ? BootReply::Ack : BootReply::IdAckOthers,
                      TraceMask{BootIdCodeTraceStart, BootIdCodeTraceLength});
}

int BootSelectUserBootProgramming(TFlashWrRXCont& c) {
    return BootSimpleCommand(c, BootCmd::SelectUserBootProgramming, BootReply::Ack);
}

int BootSelectUserProgramming(TFlashWrRXCont& c) {
    return BootSimpleCommand(c, BootCmd::SelectUserProgramming, BootReply::Ack);
}

int BootProgram256(TFlashWrRXCont& c, uint32_t address, const uint8_t* data) {
    // The pointer carries no length, so the caller must provide a full block of data even when the
    // image ends earlier.
    return SendAndAck(c, BootProgram256Frame(address, data), BootReply::Ack);
}

int BootSelectErase(TFlashWrRXCont& c) { return BootSimpleCommand(c, BootCmd::SelectErase, BootReply::Ack); }

int BootEraseBlock(TFlashWrRXCont& c, uint8_t block) {
    // This form names the block by its number, the next one by an address; the two frames are not
    // interchangeable.
    return SendAndAck(c, BootEraseBlockFrame(block), BootReply::Ack);
}

int BootEraseAtAddress(TFlashWrRXCont& c, uint32_t address) {
    return SendAndAck(c, BootEraseAtAddressFrame(address), BootReply::Ack);
}

int BootUserBootBlankCheck(TFlashWrRXCont& c) {
    return BootSimpleCommand(c, BootCmd::UserBootBlankCheck, BootReply::Ack);
}

int BootUserAreaBlankCheck(TFlashWrRXCont& c) {
    return BootSimpleCommand(c, BootCmd::UserAreaBlankCheck, BootReply::Ack);
}

int BootReadMemory(TFlashWrRXCont& c, uint8_t area, uint32_t address, int alternate, int& length, uint32_t size) {
    // Any nonzero `alternate` has the same effect, as only the comparison with 0 reaches the
    // frame.
    BootSendFrame(c, BootReadMemoryFrame(area, address, alternate != 0, size));
    // The reply has its own time-out, separate from the common one. No buffer is passed in: the
    // caller gets the length here and reaches the bytes through `c`.
    return BootReadLongReply(c, BootReply::Memory, BootReadMemoryTimeoutMs, length);
}

int BootReadLockBit(TFlashWrRXCont& c, uint32_t address, uint8_t& status) {
    BootSendFrame(c, BootReadLockBitFrame(address));
    // The lock bit status is handed over as received; its meaning is left to the caller.
    return BootReadStatusByte(c, BootReplyTimeoutMs, status);
}

int BootProgramLockBit(TFlashWrRXCont& c, uint32_t address) {
    return SendAndAck(c, BootProgramLockBitFrame(address), BootReply::Ack);
}

int BootEnableLockBit(TFlashWrRXCont& c) { return BootSimpleCommand(c, BootCmd::EnableLockBit, BootReply::Ack); }

int BootDisableLockBit(TFlashWrRXCont& c) { return BootSimpleCommand(c, BootCmd::DisableLockBit, BootReply::Ack); }

// The expected reply is the reset command's own code, not the common acknowledgement. The result
// is dropped, so the caller cannot learn from this call whether the device answered.
void BootReset(TFlashWrRXCont& c) { BootSimpleCommand(c, BootCmd::Reset, BootCmd::Reset); }
