#include "BootAreaFit.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "BootEraseBlocks.h"
#include "BootProgramming.h"
#include "ImageAccess.h"

#include <algorithm>
#include <array>

namespace {
const char* const NothingChangedLine = "消去・書き込みは行っていません。R/Wのファームウェアは変更していません。";

bool Inside(const TBootRange& r, const std::vector<TBootRange>& areas) {
    // The range must fit into one single area; a range that runs across two adjoining areas is not
    // accepted. With an empty list nothing is inside.
    for (const TBootRange& a : areas)
        if (r.first >= a.first && r.last <= a.last) return true;
    return false;
}

// "FFE00000-FFFFBFFF（ROMサイズ 2M）は、": a range of the ROM size's, with
// the size when it is one of the list.
std::string RangeOfRomSize(const TFlashWrRXCont& c, const TBootRange& range) {
    const char* size = RomSizeText(c.Settings.fROMSize);
    // A ROM size without a text gives a null pointer, so the size is then left out of the message.
    return BootRangeText(range) + (size ? std::string("（ROMサイズ ") + size + "）は、" : std::string(" は、"));
}

// The lowest and highest address of the units the programming writes that
// lie outside `areas` (none when every unit lies inside).
std::optional<TBootRange> UnitsOutside(TFlashWrRXCont& c, const std::vector<TBootRange>& areas) {
    // The units BootProgramUserArea walks, read by address as it reads them.
    const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart) + 1 - int64_t(BootKeptTopSize);
    // The 64-bit span keeps a large range from wrapping and may turn negative for a small one,
    // which the maximum makes 0. The division drops an incomplete last unit.
    const int64_t units = std::max<int64_t>(0, span / int64_t(BootUnitSize));
    std::optional<TBootRange> outside;
    std::array<uint8_t, BootUnitSize> unit{};
    for (int64_t i = 0; i < units; ++i) {
        const uint32_t address = c.ImageStart + uint32_t(i) * uint32_t(BootUnitSize);
        ReadImageBytes(c, address, unit.data(), unit.size());
        // A unit without program data is not written, so it may lie outside without harm to the
        // run.
        if (!HasProgramData(unit.data(), int(unit.size()))) continue;
        const TBootRange r{address, address + uint32_t(BootUnitSize) - 1};
        if (Inside(r, areas)) continue;
        // The first offending unit fixes `first`, later ones only move `last`. The reported range
        // can therefore also span units in between that do fit.
        if (!outside) outside = r;
        outside->last = r.last;
    }
    return outside;
}

int Refuse(TFlashWrRXCont& c, const std::string& line) {
    c.AddTrace("NG: " + line, true);
    c.AddTrace(NothingChangedLine, true);
    return 0;
}
} // namespace

std::string BootRangeText(const TBootRange& range) { return BootHex(range.first, 8) + "-" + BootHex(range.last, 8); }

std::string BootRangesText(const std::vector<TBootRange>& ranges) {
    std::string text;
    for (const TBootRange& r : ranges) text += (text.empty() ? "" : "、") + BootRangeText(r);
    return text;
}

std::vector<TBootRange> BootUserAreasOf(const uint8_t* reply, int length) {
    // code, size, count, 8 bytes per area, SUM
    if (!reply || length < 4) return {};
    const int count = reply[2];
    // The reply needs three head bytes, eight per area and the sum: 12 bytes for one area, 20 for
    // two. A longer reply is accepted.
    if (count == 0 || 3 + 8 * count + 1 > length) return {};
    std::vector<TBootRange> areas;
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = reply + 3 + 8 * k;
        const TBootRange r{BootBigEndian32(p), BootBigEndian32(p + 4)};
        // One reversed area rejects the whole reply, including areas already collected.
        if (r.last < r.first) return {};
        areas.push_back(r);
    }
    return areas;
}

namespace {
// The 2 KB blocks an RX231's erase by address clears from the top down when
// it begins at `first`.
uint32_t Rx231BlocksFrom(uint64_t first) {
    const uint64_t top = BootKeptTopStart;
    return first >= top ? 0 : uint32_t((top - first + BootRx231EraseBlockSize - 1) / BootRx231EraseBlockSize);
}

TBootRange Rx231EraseOf(uint32_t blocks) {
    return {uint32_t(BootKeptTopStart - blocks * BootRx231EraseBlockSize), BootKeptTopStart - 1};
}

// The user area the device's CRC starts in: the one that holds the kept top.
const TBootRange* AreaOfTheTop(const std::vector<TBootRange>& areas) {
    for (const TBootRange& a : areas)
        if (a.first < BootKeptTopStart && a.last == 0xFFFFFFFFu) return &a;
    return nullptr;
}

// The RX630/RX63T blocks that clear `crc` exactly, in the order of their
// numbers; none when the device's blocks cannot: `offending` then names a
// block that reaches beyond the range (into the kept top, say), or is left
// empty when a part of the range lies in no block.
std::optional<std::vector<uint8_t>> BlocksClearing(const std::vector<TBootRange>& blocks, const TBootRange& crc,
                                                   std::optional<TBootRange>& offending) {
    std::vector<uint8_t> numbers;
    uint64_t covered = 0;
    for (size_t n = 0; n < blocks.size(); ++n) {
        const TBootRange& b = blocks[n];
        if (b.last < crc.first || b.first > crc.last) continue; // outside the range
        // Erasing it would clear more than the range, or no erase command can carry its number.
        if (b.first < crc.first || b.last > crc.last || n >= BootEndBlock) {
            offending = b;
            return std::nullopt;
        }
        numbers.push_back(uint8_t(n));
        covered += uint64_t(b.last) - b.first + 1;
    }
    // Blocks do not overlap, so the sizes add up to the range only when they tile it.
    if (covered != uint64_t(crc.last) - crc.first + 1) return std::nullopt;
    return numbers;
}
} // namespace

TBootWritePlan BootRomSizePlan(const TFlashWrRXCont& c) {
    TBootWritePlan p;
    p.crc = {c.ImageStart, c.CrcEnd};
    if (c.Settings.fCPUType == CpuRX231) {
        // As the erase counts its blocks from the ROM size's range, from the top down.
        const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart);
        p.addressBlocks = uint32_t(std::max<int64_t>(0, span / BootRx231EraseBlockSize + 1 - BootRx231KeptBlocks));
        if (p.addressBlocks > 0) p.erase = Rx231EraseOf(p.addressBlocks);
        return p;
    }
    for (int b = BootFirstEraseBlock; b <= BootLastEraseBlock; ++b) p.blocks.push_back(uint8_t(b));
    p.erase = TBootRange{BootRx600EraseStart, BootKeptTopStart - 1};
    return p;
}

std::optional<TBootRange> BootEraseRange(const TFlashWrRXCont& c) { return BootRomSizePlan(c).erase; }

namespace {
// The plan from the device's answers: 1, or a refusal's line (without its
// "NG: ") in `refusal`. A failed erase block inquiry that leaves the plan
// unknown is a refusal too.
int PlanFromDevice(TFlashWrRXCont& c, const std::vector<TBootRange>& areas, TBootWritePlan& p, std::string& refusal) {
    const TBootWritePlan byRomSize = BootRomSizePlan(c);
    const std::string areaText = "マイコンのユーザ領域 " + BootRangesText(areas);
    const TBootRange* area = AreaOfTheTop(areas);
    if (!area) {
        refusal = areaText + " に、上位16KB " + BootRangeText({BootKeptTopStart, 0xFFFFFFFFu}) +
                  " まで続く領域がありません。マイコンの設定を確認してください";
        return 0;
    }
    // The device's CRC covers its user area from its first address, whatever
    // the ROM size: the CRC range is all of it below the kept top.
    p.crc = {area->first, c.CrcEnd};
    if (c.Settings.fCPUType == CpuRX231) {
        // The RX231 erases by address: each command clears the 2 KB block that
        // holds its address. Walking on down from the kept top to the first
        // address the device named clears the CRC range whole, on any part,
        // with nothing more to ask; a ROM size whose range begins higher
        // (those under 256K) erases more than its range then, so that no
        // block of an older firmware is left in what the CRC covers. The
        // default run (256K on a 256 KB part) sends the 120 frames it always did.
        if (p.crc.first % BootRx231EraseBlockSize != 0) {
            refusal = areaText + " は 2 KB の消去ブロックの境界から始まらないため、CRCの範囲 " +
                      BootRangeText(p.crc) + " を消去できません。マイコンの設定を確認してください";
            return 0;
        }
        p.addressBlocks = Rx231BlocksFrom(p.crc.first);
        p.erase = Rx231EraseOf(p.addressBlocks);
        p.widened = p.addressBlocks > byRomSize.addressBlocks;
        return 1;
    }
    // The RX630 and RX63T erase by block number, and a number says where its
    // block lies only through the device's own table: the 256 KB parts'
    // blocks 4 to 29 are 0xFFFC0000-0xFFFFBFFF, while the larger parts go on
    // with more blocks below. So the erase takes every block of the CRC range
    // from the device's answer to the erase block inquiry. A device that does
    // not answer it is erased as the 256 KB parts only when its user area is
    // theirs (what the tool always did); otherwise the run is refused, as it
    // is when the device's blocks cannot clear the range without the kept top.
    std::vector<TBootRange> blocks;
    if (!BootEraseBlockInquiry(c, blocks)) {
        c.AddTrace("NG: 消去ブロック情報問い合わせ", false);
        // A run that stops goes no further: its own line says so.
        if (c.Stop && c.Stop->StopNow()) return 0;
        if (p.crc == TBootRange{BootRx600EraseStart, BootKeptTopStart - 1}) {
            p.blocks = byRomSize.blocks;
            p.erase = byRomSize.erase;
            return 1;
        }
        refusal = "R/Wが消去ブロックの問い合わせに答えないため、" + areaText + " のCRCの範囲 " +
                  BootRangeText(p.crc) + " を消去するブロックがわかりません";
        return 0;
    }
    std::optional<TBootRange> offending;
    const std::optional<std::vector<uint8_t>> numbers = BlocksClearing(blocks, p.crc, offending);
    if (!numbers) {
        refusal = offending ? "マイコンの消去ブロック " + BootRangeText(*offending) + " は、CRCの範囲 " +
                                  BootRangeText(p.crc) +
                                  " と重なりますが収まらないため、その範囲だけを消去できません（上位16KBを残せません）。"
                                  "マイコンの設定を確認してください"
                            : "マイコンの消去ブロックは、CRCの範囲 " + BootRangeText(p.crc) +
                                  " のすべてを覆っていないため、その範囲を消去できません。マイコンの設定を確認してください";
        return 0;
    }
    p.blocks = *numbers;
    p.erase = p.crc;
    p.widened = !byRomSize.erase || p.crc.first < byRomSize.erase->first;
    return 1;
}
} // namespace

int BootCheckAreaFit(TFlashWrRXCont& c, const TBootRunPlan& plan, std::vector<TBootRange>* areasOut,
                     TBootWritePlan* writeOut) {
    if (areasOut) areasOut->clear();
    int length = 0;
    if (!BootUserAreaInquiry(c, c.ReplyBuffer, length)) {
        c.AddTrace("NG: ユーザ領域情報問い合わせ", false);
        return 0;
    }
    const std::vector<TBootRange> areas = BootUserAreasOf(c.ReplyBuffer.data(), length);
    if (areas.empty()) {
        c.AddTrace("NG: ユーザ領域情報問い合わせ", false);
        return 0;
    }
    if (areasOut) *areasOut = areas;
    const std::string area = "マイコンのユーザ領域 " + BootRangesText(areas);
    c.AddTrace("ユーザ領域 : " + BootRangesText(areas), false);

    if (!plan.writes) {
        if (!plan.reads || c.ImageStart > c.CrcEnd) return 1;
        const TBootRange read{c.ImageStart, c.CrcEnd};
        if (!Inside(read, areas))
            return Refuse(c, "読み出す範囲 " + RangeOfRomSize(c, read) + area +
                                 " に収まりません。ROMサイズの設定を確認してください");
        return 1;
    }
    const TBootWritePlan byRomSize = BootRomSizePlan(c);
    TBootWritePlan write;
    std::string refusal;
    if (!PlanFromDevice(c, areas, write, refusal)) return refusal.empty() ? 0 : Refuse(c, refusal);
    c.AddTrace("消去範囲 : " + (write.erase ? BootRangeText(*write.erase) : std::string("なし")) + "、CRC範囲 : " +
                   BootRangeText(write.crc),
               false);
    if (c.ImageLoaded) {
        if (const auto outside = UnitsOutside(c, areas))
            return Refuse(c, "書き込むデータ " + BootRangeText(*outside) + " は、" + area +
                                 " の外にあります。ROMサイズの設定とROMデータを確認してください");
        // Flash that this run does not erase still holds the old firmware, and
        // programming over it cannot give the image.
        const std::vector<TBootRange> erased = write.erase ? std::vector<TBootRange>{*write.erase}
                                                           : std::vector<TBootRange>{};
        if (const auto outside = UnitsOutside(c, erased))
            return Refuse(c, "書き込むデータ " + BootRangeText(*outside) + " は、消去する範囲" +
                                 (write.erase ? " " + BootRangeText(*write.erase) : std::string()) +
                                 " の外にあるため書き込めません。ROMサイズの設定とROMデータを確認してください");
    }
    if (write.widened) {
        const char* size = RomSizeText(c.Settings.fROMSize);
        c.AddTrace("消去する範囲を、マイコンのCRCの範囲 " + BootRangeText(write.crc) + " に広げます（ROMサイズ" +
                       (size ? std::string(" ") + size : std::string()) + " だけの消去は " +
                       (byRomSize.erase ? BootRangeText(*byRomSize.erase) : std::string("なし")) + "）",
                   true);
    }
    if (writeOut) *writeOut = write;
    return 1;
}
