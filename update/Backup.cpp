#include "Backup.h"

#include "BootAreaFit.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "BootReadArea.h"
#include "ImageAccess.h"
#include "ImageCrc.h"
#include "ImageWriter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {
// Names read from the device are padded at the end with spaces or NULs. Leading characters stay,
// and a text of padding alone becomes empty, which callers treat as unknown.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

void Gauge(TFlashWrRXCont& c, uint64_t done, uint64_t total) {
    // The 64-bit product cannot overflow for flash sizes, and the division rounds down: 1 of 3
    // gives 33. A total of 0 counts as finished.
    if (c.Progress) c.Progress->SetGauge(total ? int(done * 100 / total) : 100);
}

void ShowAddress(TFlashWrRXCont& c, uint32_t address) {
    if (c.Progress) c.Progress->SetAddressText(BootHex(address, 8));
}

void LogReadFailure(TMainWindowCore& w, uint32_t address) {
    // A stop that ended the read says so itself.
    if (w.Cont.Stop && w.Cont.Stop->StopNow()) return;
    w.AddLog("NG: 読み出し失敗 アドレス " + BootHex(address, 8), true);
}
} // namespace

uint32_t BackupStart(const TFlashWrRXCont& c, const TBootWritePlan& plan) {
    return plan.erase ? plan.erase->first : c.ImageStart;
}

std::string BackupHeaderText(const TFlashWrRXCont& c, uint32_t start) {
    std::string text = "ZK4 ";
    if (c.RewriteMode) {
        text += "ROM unknown (re-write mode)";
    } else {
        const std::string model = Trimmed(c.ModelName), rom = Trimmed(c.RomVersion);
        if (!model.empty()) text += model + " ";
        text += "ROM " + (rom.empty() ? std::string("unknown") : rom);
    }
    return text + " " + BootHex(start, 8) + "-" + BootHex(c.CrcEnd, 8);
}

std::string ProposedBackupName(const TFlashWrRXCont& c, int year, int month, int day, int hour, int minute,
                               int second) {
    // Trimming comes before the test for empty, so a name of spaces gets the fallback text. The
    // replacement works byte by byte: a multi-byte character becomes several underscores.
    const auto part = [](std::string text, const char* none) {
        text = Trimmed(text);
        if (text.empty()) text = none;
        for (char& ch : text) {
            const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                              ch == '.' || ch == '-';
            if (!keep) ch = '_';
        }
        return text;
    };
    // In re-write mode the stored names are ignored, which gives names that begin with
    // "ZK4_ROM-unknown_".
    const std::string model = part(c.RewriteMode ? std::string() : c.ModelName, "ZK4");
    const std::string rom = part(c.RewriteMode ? std::string() : c.RomVersion, "ROM-unknown");
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
    return model + "_" + rom + "_" + stamp + ".mot";
}

// A boot program whose ID code protection is off may erase the user area as
// the programming/erasure state begins, before anything could read it.
const char* const BlankAreaLine =
    "注意: 読み出した領域はすべて消去済み（FF）です。このファイルにファームウェアはなく、元に戻すためには使えません";

int SaveUserArea(TMainWindowCore& w, IBackupFiles* files, const std::string& path, bool mayReplace, uint32_t start,
                 bool* blank) {
    TFlashWrRXCont& c = w.Cont;
    if (blank) *blank = false;
    Gauge(c, 0, 1);
    if (start > c.CrcEnd) {
        w.AddLog("NG: 読み出す範囲がありません", true);
        return 0;
    }
    // Before the long read: a file that cannot be made fails at once.
    std::string error = "no file system to write to";
    std::unique_ptr<IBackupFile> file = files ? files->Begin(path, mayReplace, error) : nullptr;
    if (!file) {
        w.AddLog("NG: ファイルを作成できません: " + path + " (" + error + ")", true);
        return 0;
    }
    const uint64_t size = uint64_t(c.CrcEnd) - start + 1;
    std::vector<uint8_t> bytes(size);
    TBootAreaReader reader(c);
    for (uint64_t off = 0; off < size;) {
        const uint64_t n = std::min<uint64_t>(reader.ReadSize(), size - off);
        const uint32_t address = start + uint32_t(off);
        ShowAddress(c, address);
        uint32_t failedAt = 0;
        if (!reader.Read(address, bytes.data() + off, size_t(n), failedAt)) {
            LogReadFailure(w, failedAt);
            return 0;
        }
        off += n;
        Gauge(c, off, size);
    }
    const std::string content =
        JoinLinesCrLf(MotLines(BackupHeaderText(c, start), start, bytes.data(), bytes.size()));
    if (!file->Commit(content, error)) {
        w.AddLog("NG: ファイルを書き込めません: " + path + " (" + error + ")", true);
        return 0;
    }
    // The CRC the image loader logs for this file (with a range that starts
    // where the file does), and the device reports for this content.
    const uint16_t crc = uint16_t(~CalcCrc16(bytes.data(), bytes.size()));
    w.AddLog("保存先: " + path, true);
    w.AddLog("CRC: " + BootHex(crc, 4), true);
    const bool erased = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
    if (erased) w.AddLog(BlankAreaLine, true);
    if (blank) *blank = erased;
    return 1;
}

int ReadBackUserArea(TMainWindowCore& w) {
    TFlashWrRXCont& c = w.Cont;
    Gauge(c, 0, 1);
    // The units the programming wrote: those below the kept top holding data.
    const int64_t span = int64_t(c.ImageEnd) - int64_t(c.ImageStart) + 1 - int64_t(BootKeptTopSize);
    const int64_t units = std::max<int64_t>(0, span / int64_t(BootUnitSize));
    std::vector<uint32_t> written;
    std::vector<uint8_t> unit(BootUnitSize);
    for (int64_t i = 0; i < units; ++i) {
        const uint32_t address = c.ImageStart + uint32_t(i) * uint32_t(BootUnitSize);
        ReadImageBytes(c, address, unit.data(), unit.size());
        // Blank units are left out because the programming skipped them, so they are no proof of a
        // write.
        if (HasProgramData(unit.data(), int(unit.size()))) written.push_back(address);
    }

    TBootAreaReader reader(c);
    std::vector<uint8_t> image, device;
    for (size_t i = 0; i < written.size();) {
        // Neighbouring units go into one read, up to the reader's size.
        const uint32_t first = written[i];
        size_t n = 1;
        // With units of size U, a read size of 4U and units at A, A+U and A+3U, the first read
        // takes two and stops at the gap. Since n starts at 1, the outer loop advances each time.
        while (i + n < written.size() && written[i + n] == first + n * BootUnitSize &&
               (n + 1) * BootUnitSize <= reader.ReadSize())
            ++n;
        const size_t bytes = n * BootUnitSize;
        image.resize(bytes);
        device.resize(bytes);
        ReadImageBytes(c, first, image.data(), bytes);
        ShowAddress(c, first);
        uint32_t failedAt = 0;
        if (!reader.Read(first, device.data(), bytes, failedAt)) {
            LogReadFailure(w, failedAt);
            return 0;
        }
        // Both buffers were resized to the same length, so the comparison stays in bounds and both
        // iterators point at the same offset.
        const auto diff = std::mismatch(image.begin(), image.end(), device.begin());
        if (diff.first != image.end()) {
            const uint32_t at = first + uint32_t(diff.first - image.begin());
            w.AddLog("NG: リードバック不一致 アドレス " + BootHex(at, 8) + " (イメージ " + BootHex(*diff.first, 2) +
                         ", 読み出し " + BootHex(*diff.second, 2) + ")",
                     true);
            return 0;
        }
        i += n;
        Gauge(c, i, written.size());
    }
    return 1;
}
