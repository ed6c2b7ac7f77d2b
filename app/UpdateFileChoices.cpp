/*
 * Runs the two dialogs in which an update's output files are chosen, and remembers the log folder
 * so that the next question starts there.
 */
#include "UpdateFileChoices.h"

#include "People.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

std::optional<TBackupChoice> TUpdateFileChoices::AskBackup(QWidget* owner, const TFlashWrRXCont& c,
                                                           const QString& imageFile, IMessageBoxes& boxes) {
    auto choice = TBackupFileDialog::Ask(owner, c, lastBackupFolder_,
                                         [&boxes](const std::string& text) { boxes.ShowError(text); });
    if (!choice) return std::nullopt;
    // The image file about to be written must not become the backup.
    if (!imageFile.isEmpty() && QFileInfo::exists(choice->path) &&
        QFileInfo(choice->path).canonicalFilePath() == QFileInfo(imageFile).canonicalFilePath()) {
        // Canonical paths are compared, so a symbolic link to the image file is caught too. A file
        // that does not exist yet has no canonical path, hence the exists() check first.
        boxes.ShowError("書き込むROMデータのファイルにはバックアップを保存できません。別のファイルを選んでください。");
        return std::nullopt;
    }
    return choice;
}

QString TUpdateFileChoices::AskLogDir(QWidget* owner) {
    const QString start =
        logDir_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : logDir_;
    const QString dir = QFileDialog::getExistingDirectory(owner, QStringLiteral("ログファイルの保存先"), start);
    // Cancelling leaves logDir_ as it was.
    if (dir.isEmpty()) return {};
    logDir_ = QDir::toNativeSeparators(dir);
    return logDir_;
}
