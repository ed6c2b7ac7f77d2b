#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The program speaks Japanese whatever the system's language, so Qt's texts
// follow the program rather than the system's locale.
const char* const kJapaneseFiles[] = {"qtbase_ja.qm", "qt_ja.qm"};
} // namespace

QStringList QtTranslations::SearchFolders() {
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{programDir, QDir(programDir).filePath(QStringLiteral("translations")),
                        QDir::cleanPath(programDir + QStringLiteral("/../translations")),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    folders.removeDuplicates();
    return folders;
}

QString QtTranslations::Install(QCoreApplication& app) {
    for (const QString& folder : SearchFolders()) {
        for (const char* name : kJapaneseFiles) {
            // The file by its whole name: QTranslator would otherwise also
            // take a shorter name's file (qtbase.qm) in the same folder.
            const QString file = QDir(folder).filePath(QLatin1String(name));
            if (!QFileInfo(file).isFile()) continue;
            auto* translator = new QTranslator(&app);
            if (translator->load(file) && app.installTranslator(translator)) return translator->filePath();
            delete translator;
        }
    }
    return QString();
}
