/*
 * Checks the addresses a run will read, erase and program against the user area the boot program
 * reports, and refuses the run if something does not fit. The inquiry comes first, as the later
 * checks need its areas; then follow the read range, the erase range and finally the image's units
 * that hold data. Ranges include both their first and last address. The erase range is used twice:
 * it must lie in the user area, and the data to program must lie in it.
 */
#include "BootAreaFit.h"

#include "BootCommands.h"
#include "BootFrames.h"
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

std::optional<TBootRange> BootEraseRange(const TFlashWrRXCont& c) {
    const uint32_t top = BootKeptTopStart - 1;
    if (c.Settings.fCPUType == CpuRX231) {
        // As BootEraseUserArea counts its blocks, from the top down.
        const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart);
        // The + 1 counts the block that holds ImageEnd; the kept blocks are then taken off. A
        // range no larger than the kept part gives 0, and so no erase range.
        const int64_t count = std::max<int64_t>(0, span / BootRx231EraseBlockSize + 1 - BootRx231KeptBlocks);
        if (count == 0) return std::nullopt;
        // Blocks are counted downwards from the first erase address: a count of 1 starts there, a
        // count of 3 starts two block sizes lower.
        return TBootRange{uint32_t(int64_t(BootRx231FirstEraseAddress) - (count - 1) * BootRx231EraseBlockSize), top};
    }
    return TBootRange{BootRx600EraseStart, top};
}

int BootCheckAreaFit(TFlashWrRXCont& c, const TBootRunPlan& plan, std::vector<TBootRange>* areasOut) {
    // Cleared first, so a failed inquiry leaves the caller with an empty list and not an earlier
    // one.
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
    // Handed over before the checks, so the caller has the areas even when the run is refused.
    if (areasOut) *areasOut = areas;
    const std::string area = "マイコンのユーザ領域 " + BootRangesText(areas);
    c.AddTrace("ユーザ領域 : " + BootRangesText(areas), false);

    const uint32_t readFrom = plan.readFrom.value_or(c.ImageStart);
    // A start behind CrcEnd means there is nothing to read, and no range to check.
    if (plan.reads && readFrom <= c.CrcEnd) {
        const TBootRange read{readFrom, c.CrcEnd};
        if (!Inside(read, areas))
            return Refuse(c, "読み出す範囲 " + RangeOfRomSize(c, read) + area +
                                 " に収まりません。ROMサイズの設定を確認してください");
    }
    if (!plan.writes) return 1;
    const std::optional<TBootRange> erase = BootEraseRange(c);
    // No erase range means nothing is cleared, so there is nothing to compare here; the unit check
    // below still treats that case.
    if (erase && !Inside(*erase, areas))
        return Refuse(c, "消去する範囲 " + RangeOfRomSize(c, *erase) + area +
                             " に収まりません。ROMサイズとマイコンの設定を確認してください");
    // Without a loaded image there are no units to examine, and the range checks alone decide.
    if (!c.ImageLoaded) return 1;
    if (const auto outside = UnitsOutside(c, areas))
        return Refuse(c, "書き込むデータ " + BootRangeText(*outside) + " は、" + area +
                             " の外にあります。ROMサイズの設定とROMデータを確認してください");
    // Flash that this run does not erase still holds the old firmware, and
    // programming over it cannot give the image.
    if (const auto outside = UnitsOutside(c, erase ? std::vector<TBootRange>{*erase} : std::vector<TBootRange>{}))
        return Refuse(c, "書き込むデータ " + BootRangeText(*outside) + " は、消去する範囲" +
                             (erase ? " " + BootRangeText(*erase) : std::string()) +
                             " の外にあるため書き込めません。ROMサイズの設定とROMデータを確認してください");
    return 1;
}
