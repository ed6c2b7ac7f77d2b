/*
 * Finds out whether the device already holds the image, so that erasing and writing can be left
 * out. The tests go from quick to slow: whether the ranges can be compared at all, the device's
 * CRC, then a read-out of the kept top and the device's sum over its user area. Same needs both
 * CRC and sum to agree. The other results log that writing goes ahead, except when the run is
 * being stopped.
 */
#include "BootSameImage.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "BootReadArea.h"
#include "BootTimings.h"
#include "ImageAccess.h"
#include "ImageCrc.h"

#include <algorithm>
#include <array>

namespace {
const char* const WriteAnyway = "。書き込みを行います";

uint32_t Sum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

TSameImage NoAnswer(TFlashWrRXCont& c, const std::string& question) {
    // A run that stops goes no further: its own line says so.
    if (c.Stop && c.Stop->StopNow()) return TSameImage::NoAnswer;
    // Lets a late answer arrive and then drops it; otherwise the next command could take those
    // bytes for its own reply.
    c.Pause(BootLateAnswerPauseMs);
    c.RxFlush();
    c.AddTrace("R/Wが同一確認の問い合わせ（" + question +
                   "）に正しく答えないため、同じファームウェアか確かめられません" + WriteAnyway,
               true);
    return TSameImage::NoAnswer;
}

TSameImage Differs(TFlashWrRXCont& c, const std::string& what) {
    c.AddTrace("R/WのファームウェアはこのROMデータと異なります（" + what + "）" + WriteAnyway, true);
    return TSameImage::Differs;
}
} // namespace

bool SameImageComparable(const TFlashWrRXCont& c, const std::vector<TBootRange>& areas, const TBootWritePlan& plan) {
    // The expected sum is built from the CRC range plus the kept top, so the two must join at
    // 0xFFFFC000 and together make up the device's single user area. The erase range must equal
    // the CRC range too, so that the CRC speaks for just what the run would rewrite.
    return c.ImageEnd == 0xFFFFFFFFu && c.CrcEnd == BootKeptTopStart - 1 && plan.crc.last == c.CrcEnd &&
           plan.crc.first <= c.CrcEnd && plan.erase == plan.crc && areas.size() == 1 &&
           areas[0] == TBootRange{plan.crc.first, 0xFFFFFFFFu};
}

uint32_t ExpectedUserAreaSum(const TFlashWrRXCont& c, uint32_t first, const uint8_t* top, size_t count) {
    uint32_t sum = 0;
    std::array<uint8_t, 4096> chunk{};
    // The 64-bit address lets the loop end even for a CrcEnd of 0xFFFFFFFF, where a 32-bit one
    // would wrap to 0. A `first` above CrcEnd adds nothing, which leaves the sum of `top`.
    for (uint64_t a = first; a <= c.CrcEnd;) {
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), uint64_t(c.CrcEnd) - a + 1));
        ReadImageBytes(c, uint32_t(a), chunk.data(), n);
        // Below ImageStart an update programs nothing: erased flash.
        if (a < c.ImageStart) std::fill_n(chunk.begin(), size_t(std::min<uint64_t>(n, c.ImageStart - a)), 0xFF);
        sum += Sum(chunk.data(), n);
        a += n;
    }
    return sum + Sum(top, count);
}

uint32_t ExpectedUserAreaSum(const TFlashWrRXCont& c, const uint8_t* top, size_t count) {
    return ExpectedUserAreaSum(c, c.ImageStart, top, count);
}

TSameImage BootCheckSameImage(TFlashWrRXCont& c, const std::vector<TBootRange>& areas, const TBootWritePlan& plan) {
    if (!SameImageComparable(c, areas, plan)) {
        c.AddTrace("マイコンのユーザ領域 " + BootRangesText(areas) + " は、CRCの範囲 " + BootRangeText(plan.crc) +
                       " から始まる一つの領域ではないため、同じファームウェアか確かめられません" + WriteAnyway,
                   true);
        return TSameImage::NotComparable;
    }
    const uint16_t imageCrc = ImageCrcAsProgrammed(c, plan.crc.first, plan.crc.last);
    uint16_t deviceCrc = 0;
    if (!BootReadFlashCrc(c, deviceCrc)) return NoAnswer(c, "CRC");
    // A different CRC settles the matter here and saves the slower read-out.
    if (deviceCrc != imageCrc)
        return Differs(c, "CRC R/W " + BootHex(deviceCrc, 4) + "、ROMデータ " + BootHex(imageCrc, 4));

    // The kept top, as the device holds it: the sum covers it too.
    std::vector<uint8_t> top(BootKeptTopSize);
    TBootAreaReader reader(c);
    for (size_t off = 0; off < top.size();) {
        // The size is asked for on each pass, as the reader may drop from 1024 to 256 bytes during
        // the first: the 16 KB take 16 large reads.
        const size_t n = std::min<size_t>(reader.ReadSize(), top.size() - off);
        const uint32_t address = BootKeptTopStart + uint32_t(off);
        if (c.Progress) c.Progress->SetAddressText(BootHex(address, 8));
        uint32_t failedAt = 0;
        if (!reader.Read(address, top.data() + off, n, failedAt)) return NoAnswer(c, "メモリリード");
        off += n;
        if (c.Progress) c.Progress->SetGauge(int(off * 100 / top.size()));
    }
    // The top bytes come from the device itself, so what it keeps there cannot cause a mismatch;
    // only the part an update writes is put to the test.
    const uint32_t expected = ExpectedUserAreaSum(c, plan.crc.first, top.data(), top.size());
    std::array<uint8_t, 258> reply{};
    int length = 0;
    // code, size 4, the sum most significant byte first, SUM
    if (!BootUserAreaSumCheck(c, reply, length) || length != 7 || reply[1] != 4) return NoAnswer(c, "サムチェック");
    // The length of 7 checked above is code, size, four sum bytes and SUM, so the sum lies in
    // reply[2] to reply[5].
    const uint32_t deviceSum = BootBigEndian32(&reply[2]);
    c.AddTrace("SUM Data: 0x" + BootHex(deviceSum, 8), false);
    if (deviceSum != expected)
        return Differs(c, "CRCは一致、サム R/W " + BootHex(deviceSum, 8) + "、ROMデータ " + BootHex(expected, 8));
    c.AddTrace("R/Wのファームウェアは既にこのROMデータです（CRC " + BootHex(deviceCrc, 4) + "、サム " +
                   BootHex(deviceSum, 8) + " が一致）。消去・書き込みは行いません",
               true);
    return TSameImage::Same;
}
