// Undo and proof around an update: the firmware in the user area read out to
// an S-record file before anything is erased (or instead of an update, a
// read-only run), and the units the update wrote read back and compared with
// the image after the CRC check. Both run in the programming/erasure state,
// where the boot program answers memory reads.
#pragma once

#include "MainWindowCore.h"

#include <cstdint>
#include <string>

// What a run does besides the plain update.
struct TUpdateOptions {
    // Not empty: before the erase, the area the update writes is read out to
    // this file; a failure ends the run before anything is erased.
    std::string backupPath;
    // Not empty: a read-only run. The same connection and ID check as an
    // update, the area read out to this file, then the reset and the restore;
    // nothing is erased or written.
    std::string readPath;
    // After the CRC check, every unit that was written is read back and
    // compared with the image.
    bool verifyReadback = false;

    bool ReadOnly() const { return !readPath.empty(); }
};

// FailCode values of these steps (beside those of the update itself).
constexpr int32_t FailCodeBackup = 7;   // the read-out or its file failed: nothing was erased
constexpr int32_t FailCodeReadback = 8; // a written unit read back differs from the image, or could not be read

// The text of the S0 record: the reader/writer's model and the ROM version
// read from it at start-up, and the range. In re-write mode no ROM version is
// known (the firmware does not run), and the text says so.
std::string BackupHeaderText(const TFlashWrRXCont& c);

// Reads ImageStart..CrcEnd through memory reads and writes it to `path` as
// S-records, complete and flushed before it is put under its name. The gauge
// and the address box follow the reads. Logs (forced) the file and the CRC of
// what it holds, or what failed: the temporary file that cannot be created
// (before anything is read), the address of a failed read, or the file that
// cannot be written. 1 on success.
int SaveUserArea(TMainWindowCore& w, const std::string& path);

// Reads back every unit below the kept top that holds data in the image (the
// units the programming wrote) and compares it with the image. Logs (forced)
// the first differing byte's address, or the address of a read that failed.
// 1 when every unit matched.
int ReadBackUserArea(TMainWindowCore& w);
