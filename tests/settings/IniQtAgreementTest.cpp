// The INI reader against QSettings itself: every file of the table reads the
// same through both (keys and sections case-sensitive, as Qt reads them on
// this system).
#include "IniFileCases.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// How the programs read the file with QSettings.
TDeploymentResult ReadWithQSettings(const QString& path) {
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        TDeploymentResult r;
        r.errors.push_back(path.toStdString() + ": the settings file is not a valid INI file");
        return r;
    }
    std::map<std::string, std::string> values;
    file.beginGroup(QString::fromLatin1(DeploymentSection));
    for (const char* key : {GuardCodeKey, IdCodeAKey, IdCodeBKey}) {
        const QVariant v = file.value(QString::fromLatin1(key));
        if (!v.isValid()) continue;
        // An unquoted value with a comma comes back as a list.
        values[key] = (v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString())
                          .toStdString();
    }
    file.endGroup();
    return ValidateDeployment(values, path.toStdString());
}
} // namespace

TEST(IniFile, ReadsEveryFileOfTheTableAsQSettingsDoes) {
    QTemporaryDir dir;
    int n = 0;
    for (const IniCase& c : IniCases()) {
        SCOPED_TRACE(c.name);
        // A new name each time: QSettings keeps what it read of a file.
        const QString path = dir.filePath(QStringLiteral("case%1.ini").arg(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content.data(), qint64(c.content.size()));
        f.close();
        const std::string name = path.toStdString();
        EXPECT_EQ(Outcome(ReadDeploymentFile(name, true), name), Outcome(ReadWithQSettings(path), name));
    }
}
