/*
 * Carries out an update of the user area: entering the programming state with an ID code if one is
 * wanted, erasing, programming in 256-byte units and comparing CRCs. Erasing and programming each
 * first send a selection command, then work through their blocks or units, stop at the first
 * refusal and report to the shared progress display. An erase is closed with its end marker even
 * after a failure, a programming run only after success. The device's CRC is the final proof, as
 * it is computed from the flash and not from the replies on the way.
 */
#include "BootProgramming.h"

#include "BootAreaFit.h"
#include "BootCommands.h"
#include "BootFrames.h"
#include "BootLink.h"
#include "BootTimings.h"
#include "ImageAccess.h"
#include "ImageCrc.h"

#include <algorithm>

namespace {
void SetGauge(TFlashWrRXCont& c, int percent) {
    if (c.Progress) c.Progress->SetGauge(percent);
}

// Whole percent, rounded down: 3 of 26 blocks give 11. The 64-bit product cannot overflow for the
// counts used here.
int Percent(int64_t done, int64_t total) { return total > 0 ? int(done * 100 / total) : 100; }
} // namespace

int HasProgramData(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0xFF) return 1;
    return 0;
}

int BootTryIdCode(TFlashWrRXCont& c, int flag, uint8_t status) {
    if (status != BootReply::StateIdCodeWanted) return 1;
    const std::string& code = flag ? c.Deployment.IdCodeA : c.Deployment.IdCodeB;
    if (!IsValidIdCode(code)) {
        // Sending a wrong code would count against the device's ID code protection.
        c.AddTrace(std::string("NG: ID コード ") + (flag ? IdCodeAKey : IdCodeBKey) +
                       " が設定ファイルにないか正しくありません (印字可能な ASCII 16 文字が必要です)",
                   true);
        return 0;
    }
    // IsValidIdCode has vouched for the 16 characters that are copied here.
    std::array<uint8_t, BootIdCodeSize> bytes{};
    std::copy_n(code.begin(), BootIdCodeSize, bytes.begin());
    return BootCheckIdCode(c, bytes);
}

int BootTryIdCodes(TFlashWrRXCont& c, int fCpuProg, uint8_t status) {
    int result = BootTryIdCode(c, fCpuProg, status);
    // The other code gets its turn whether the first was refused or was never sent for being
    // invalid. With fCpuProg clear the order is IdCodeB, then IdCodeA. `status` is still the one
    // from the state transition, so the second call asks for a code as well.
    if (!result) result = BootTryIdCode(c, !fCpuProg, status);
    return result;
}

int BootEnterProgramState(TFlashWrRXCont& c, int fCpuProg) {
    uint8_t status = 0;
    int result = BootStateTransition(c, status);
    if (result && status == BootReply::StateIdCodeWanted) result = BootTryIdCodes(c, fCpuProg, status);
    if (!result) c.AddTrace("NG: ID コードチェック", false);
    return result;
}

int BootEraseUserArea(TFlashWrRXCont& c, int fCpuProg) { return BootEraseUserArea(c, fCpuProg, BootRomSizePlan(c)); }

int BootEraseUserArea(TFlashWrRXCont& c, int /*fCpuProg: always set, the top 16 KB is kept*/,
                      const TBootWritePlan& plan) {
    SetGauge(c, 0);
    // A blank device returns before the erase selection, so there is nothing to close with an end
    // marker.
    if (BootUserAreaBlankCheck(c)) {
        c.AddTrace("User ROM : BLANK", false);
        return 1;
    }
    c.AddTrace("User ROM : NO BLANK", false);
    if (!BootSelectErase(c)) {
        c.AddTrace("NG: 消去選択", false);
        return 0;
    }
    int result = 1;
    if (c.Settings.fCPUType == CpuRX231) {
        const int64_t count = plan.addressBlocks;
        for (int64_t i = 0; i < count; ++i) {
            // Counts down from the kept top: i = 0 is 0xFFFFB800 (up to 0xFFFFBFFF), i = 1 is
            // 0xFFFFB000.
            const uint32_t address = BootRx231FirstEraseAddress - uint32_t(i) * BootRx231EraseBlockSize;
            if (!BootEraseAtAddress(c, address)) {
                c.AddTrace(std::to_string(i) + "Erase 失敗 : 0x" + BootHex(uint32_t(i), 8), false);
                result = 0;
                break;
            }
            SetGauge(c, Percent(i + 1, count));
        }
        // Sent after a failed block too, to end the erase that was selected; its own answer does
        // not change the result.
        BootEraseAtAddress(c, BootEndAddress);
    } else {
        const int64_t blocks = int64_t(plan.blocks.size());
        for (int64_t k = 0; k < blocks; ++k) {
            const uint8_t b = plan.blocks[size_t(k)];
            if (!BootEraseBlock(c, b)) {
                c.AddTrace(std::to_string(b) + "Erase 失敗", false);
                result = 0;
                break;
            }
            c.AddTrace(std::to_string(b) + "Erase 成功", false);
            SetGauge(c, Percent(k + 1, blocks));
        }
        // As with the end address above, this closes the selection on success and failure alike.
        BootEraseBlock(c, BootEndBlock);
    }
    c.AddTrace(result ? "OK: 消去" : "NG: 消去", false);
    return result;
}

int BootProgramUserArea(TFlashWrRXCont& c, bool showAddress, int /*fCpuProg: always set, the top 16 KB is kept*/) {
    SetGauge(c, 0);
    if (!BootSelectUserProgramming(c)) {
        c.AddTrace("NG: ユーザ領域書き込み選択", false);
        return 0;
    }
    // ImageEnd is the last byte, hence the + 1. The sum is signed and 64 bits wide, so an image
    // smaller than the kept top comes out negative and the next line makes it no units. For an
    // image at 0xFFFC0000-0xFFFFFFFF the span is 0x3C000 bytes, 960 units, the last at 0xFFFFBF00.
    const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart) + 1 - int64_t(BootKeptTopSize);
    const int64_t units = std::max<int64_t>(0, span / int64_t(BootUnitSize));
    uint32_t address = c.ImageStart;
    int result = 1;
    for (int64_t i = 0; i < units; ++i) {
        if (showAddress && c.Progress) c.Progress->SetAddressText(BootHex(address, 8));
        // By address, so a range longer than the image buffer reads as erased flash.
        ReadImageBytes(c, address, c.UnitBuffer.data(), BootUnitSize);
        // A unit of nothing but 0xFF is what erased flash already holds, so it is not sent; the
        // address and the gauge still move on past it.
        if (HasProgramData(c.UnitBuffer.data(), int(BootUnitSize)) &&
            !BootProgram256(c, address, c.UnitBuffer.data())) {
            c.AddTrace("Write 失敗", false);
            result = 0;
            break;
        }
        address += uint32_t(BootUnitSize);
        SetGauge(c, Percent(i + 1, units));
    }
    // The end frame tells the boot program the programming is complete; after a
    // refused unit it must not hear that.
    if (result) BootProgram256(c, BootEndAddress, c.UnitBuffer.data());
    c.AddTrace(result ? "OK: Prog" : "NG: Prog", false);
    return result;
}

int BootReadFlashCrc(TFlashWrRXCont& c, uint16_t& crc) {
    BootSendFrame(c, BootSingleFrame(BootCmd::FlashCrc));
    // The answer is three bytes without a SUM: 9F 12 34 means CRC 0x1234. Anything shorter ends as
    // a time-out.
    if (!BootWaitBytes(c, BootCrcTimeoutMs, 3)) return 0;
    if (c.RxReadByte() != BootReply::FlashCrc) return 0;
    // Two statements, because C++ does not fix which of two reads inside one `|` expression runs
    // first.
    const uint8_t high = c.RxReadByte();
    const uint8_t low = c.RxReadByte();
    crc = uint16_t(high << 8 | low);
    c.AddTrace("CRC Data: 0x" + BootHex(crc, 4), false);
    return 1;
}

int CheckFlashCrc(TFlashWrRXCont& c) {
    uint16_t crc = 0;
    if (!BootReadFlashCrc(c, crc)) return 0;
    return crc == (ImageCrc(c) & 0xFFFFu) ? 1 : 0;
}

int CheckFlashCrc(TFlashWrRXCont& c, const TBootWritePlan& plan, TBootCrcCheck* check) {
    TBootCrcCheck k;
    k.first = plan.crc.first;
    k.last = plan.crc.last;
    // Worked out before the device is asked, so `check` receives the range and the expected CRC
    // even when no answer comes.
    k.expected = ImageCrcAsProgrammed(c, plan.crc.first, plan.crc.last);
    uint16_t crc = 0;
    const int answered = BootReadFlashCrc(c, crc);
    if (answered) k.device = crc;
    if (check) *check = k;
    // Without an answer `crc` is still 0 and would match an expected CRC of 0x0000, so `answered`
    // has to be tested as well.
    return answered && crc == k.expected ? 1 : 0;
}
