// Qt's own texts in Japanese: the standard dialog buttons, the file dialogs
// and the text fields' context menus speak the program's language.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace QtTranslations {
// Where Qt's Japanese translation is looked for, first match wins: beside
// the program, in its translations folder (where Qt's deployment tool puts
// it on Windows), in the translations folder beside the program's bin/
// folder (Qt's CMake deployment step), then in Qt's own translations folder
// (on Debian /usr/share/qt6/translations, from qt6-translations-l10n).
QStringList SearchFolders();

// Installs Qt's Japanese translation on the application: qtbase_ja.qm, or
// the qt_ja.qm that Qt's deployment tool merges from the modules' files.
// Returns the file loaded, or an empty string when none was found (Qt's
// texts stay English).
QString Install(QCoreApplication& app);
} // namespace QtTranslations
