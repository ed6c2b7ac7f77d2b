// The files an update writes besides the reader/writer's flash, as the person
// chooses them in the window: the backup of the firmware before the erase
// (asked for each time, the dialog opening where the session's last backup
// went) and the folder of the log files (kept for the session, offered again
// when the item is checked again).
#pragma once

#include "BackupFileDialog.h"
#include "BackupFileOs.h"
#include "UpdateLogFileOs.h"

#include <QString>

#include <optional>

class IMessageBoxes;
class QWidget;
class TFlashWrRXCont;

class TUpdateFileChoices {
  public:
    // Asks for the backup's file for the reader/writer `c` talks to. Nothing
    // when the person cancelled or chose a name that cannot be taken (the
    // image file about to be written among them), which `boxes` then names.
    std::optional<TBackupChoice> AskBackup(QWidget* owner, const TFlashWrRXCont& c, const QString& imageFile,
                                           IMessageBoxes& boxes);
    // Asks for the log files' folder, starting in the one chosen before in
    // this session, else in the documents folder; empty when cancelled.
    QString AskLogDir(QWidget* owner);

    IBackupFiles& BackupFiles() { return backupFiles_; }
    IUpdateLogFiles& LogFiles() { return logFiles_; }

  private:
    QString lastBackupFolder_; // where the last backup of this session went
    QString logDir_;           // kept when the item is switched off
    TOsBackupFiles backupFiles_;
    TOsUpdateLogFiles logFiles_;
};
