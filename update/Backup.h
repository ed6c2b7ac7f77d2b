// Undo and proof around an update: the firmware in the user area read out to
// an S-record file before anything is erased (or instead of an update, a
// read-only run), and the units the update wrote read back and compared with
// the image after the CRC check. Both run in the programming/erasure state,
// where the boot program answers memory reads.
#pragma once

#include "BackupFile.h"
#include "MainWindowCore.h"

#include <cstdint>
#include <string>

class IUpdateLogFiles;

// What a run does besides the plain update.
struct TUpdateOptions {
    // Not empty: before the erase, every byte the erase will clear and the
    // update will write is read out to this file; a failure ends the run
    // before anything is erased.
    std::string backupPath;
    // The person agreed to replace the file under backupPath (the desktop's
    // save dialog asked about that very name). Otherwise a file there, or one
    // that appears there meanwhile, fails the backup.
    bool backupMayReplace = false;
    // Where backup and read-out files are made (the operating system's
    // adapter); without it they cannot be made.
    IBackupFiles* files = nullptr;
    // Not empty: a read-only run. The same connection and ID check as an
    // update, the area read out to this file, then the reset and the restore;
    // nothing is erased or written.
    std::string readPath;
    // After the CRC check, every unit that was written is read back and
    // compared with the image.
    bool verifyReadback = false;
    // Right after the ID check the device is asked whether its firmware is
    // already the image (rxboot/BootSameImage.h); when it is, nothing is
    // backed up, erased or written, and the run ends OK through the reset
    // and the restore.
    bool skipSame = false;
    // Not empty: the run's whole log goes to a file of its own in this
    // folder (UpdateLog.h), made through `logFiles`.
    std::string logDir;
    IUpdateLogFiles* logFiles = nullptr;

    bool ReadOnly() const { return !readPath.empty(); }
};

// FailCode values of these steps (beside those of the update itself).
constexpr int32_t FailCodeBackup = 7;   // the read-out or its file failed: nothing was erased
constexpr int32_t FailCodeReadback = 8; // a written unit read back differs from the image, or could not be read

struct TBootWritePlan;

// The first address a backup reads: the lowest address the erase clears. An
// update's erase clears the device's whole CRC range (its user area from its
// first address up to CrcEnd), wider than the ROM size's range where that
// begins higher, so the backup reaches below the range then. Without an
// erase, ImageStart.
uint32_t BackupStart(const TFlashWrRXCont& c, const TBootWritePlan& plan);

// The text of the S0 record: the reader/writer's model and the ROM version
// read from it at start-up, and the range the file holds (from `start` to
// CrcEnd). In re-write mode no ROM version is known (the firmware does not
// run), and the text says so.
std::string BackupHeaderText(const TFlashWrRXCont& c, uint32_t start);

// A name for a backup file: the model, the ROM version read at start-up, the
// date and the time, "M515V7_ZK4V1.00A_20240501_093000.mot". Characters a
// file name should not carry (anything but letters, digits, '.', '-') become
// '_', so a device's reply cannot name another folder.
std::string ProposedBackupName(const TFlashWrRXCont& c, int year, int month, int day, int hour, int minute,
                               int second);

// Reads `start`..CrcEnd through memory reads and writes it to `path` as
// S-records through `files`: complete and synced to the disk under its name
// before it returns, never in the place of a file it may not replace. The
// gauge and the address box follow the reads. Logs (forced) the file and the
// CRC of what it holds, or what failed: the file that cannot be started
// (before anything is read), the address of a failed read, or the file that
// cannot be written. An area read erased (every byte 0xFF) is still written
// as read, and the log says that the file holds no firmware; `blank` (if
// given) tells so. 1 on success.
int SaveUserArea(TMainWindowCore& w, IBackupFiles* files, const std::string& path, bool mayReplace, uint32_t start,
                 bool* blank = nullptr);

// The line that says a read-out file holds an erased area.
extern const char* const BlankAreaLine;

// Reads back every unit below the kept top that holds data in the image (the
// units the programming wrote) and compares it with the image. Logs (forced)
// the first differing byte's address, or the address of a read that failed.
// 1 when every unit matched.
int ReadBackUserArea(TMainWindowCore& w);
