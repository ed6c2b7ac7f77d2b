// Qt's own texts in Japanese: the standard dialog buttons, the file dialogs
// and the text fields' context menus speak the program's language.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace QtTranslations {
// Where Qt's Japanese translation is looked for, first match wins: beside
// the program, in its translations folder (where Qt's deployment tool puts
// it on Windows), then in Qt's own translations folder.
QStringList SearchFolders();

// Installs Qt's Japanese translation on the application; returns the file
// loaded, or an empty string when none was found (Qt's texts stay English).
QString Install(QCoreApplication& app);
} // namespace QtTranslations
