// The save dialog of an update with a backup. The question whether to replace
// a file is about the very name the backup will take: ".mot" is added by the
// dialog before it asks, never after it has closed. It proposes a name made
// of the model, the current ROM version, the date and the time, in the
// user's documents folder or the folder chosen last in this session.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;
class TFlashWrRXCont;

struct TBackupChoice {
    QString path;
    // The file existed when the person chose it, so the dialog asked and the
    // person agreed to replace it.
    bool mayReplace = false;
};

class TBackupFileDialog {
  public:
    // Shows the dialog (modal) for the reader/writer `c` talks to. Nothing
    // when the person cancels, or chose a name that does not end in .mot (a
    // message box then says so, through `refuse`).
    static std::optional<TBackupChoice> Ask(QWidget* parent, const TFlashWrRXCont& c, QString& lastFolder,
                                            const std::function<void(const std::string&)>& refuse);
};

// The refusal of a name that does not end in .mot.
extern const char* const BackupNotMotText;
