#include "BackupFileDialog.h"

#include "Backup.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

const char* const BackupNotMotText =
    "バックアップはSレコードのファイルに保存します。名前を .mot で終わらせてください。";

std::optional<TBackupChoice> TBackupFileDialog::Ask(QWidget* parent, const TFlashWrRXCont& c, QString& lastFolder,
                                                    const std::function<void(const std::string&)>& refuse) {
    QString folder = lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that is not there (a fresh account) would leave the
    // dialog wherever it falls back to; the home folder is the plain choice.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const QString proposed = QString::fromStdString(
        ProposedBackupName(c, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));

    QFileDialog dialog(parent, QStringLiteral("バックアップの保存先"), folder, QStringLiteral("Sレコード (*.mot)"));
    dialog.setObjectName(QStringLiteral("BackupFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix goes on before the dialog asks about replacing a file.
    dialog.setDefaultSuffix(QStringLiteral("mot"));
    dialog.selectFile(QDir(folder).filePath(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    lastFolder = QFileInfo(path).absolutePath();
    // The file loads back by its extension, as a dropped file does.
    if (!path.endsWith(QLatin1String(".mot"), Qt::CaseInsensitive)) {
        if (refuse) refuse(BackupNotMotText);
        return std::nullopt;
    }
    return TBackupChoice{path, QFileInfo::exists(path)};
}
