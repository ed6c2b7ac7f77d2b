#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The program speaks Japanese whatever the system's language, so Qt's texts
// follow the program rather than the system's locale.
const char* const kQtBaseJapanese = "qtbase_ja";
} // namespace

QStringList QtTranslations::SearchFolders() {
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir, QDir(programDir).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString QtTranslations::Install(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    for (const QString& folder : SearchFolders()) {
        if (translator->load(QLatin1String(kQtBaseJapanese), folder) && app.installTranslator(translator))
            return translator->filePath();
    }
    delete translator;
    return QString();
}
