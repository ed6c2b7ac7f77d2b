#include "DeploymentFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

QString DeploymentFilePath(const QString& explicitPath) {
#ifdef ZK4_SYSTEM_SETTINGS_DIR
    const QString systemDir = QStringLiteral(ZK4_SYSTEM_SETTINGS_DIR);
#else
    const QString systemDir;
#endif
    return DeploymentFilePath(explicitPath, QCoreApplication::applicationDirPath(), systemDir);
}

QString DeploymentFilePath(const QString& explicitPath, const QString& programDir, const QString& systemDir) {
    if (!explicitPath.isEmpty()) return explicitPath;
    const QByteArray env = qgetenv(DeploymentEnvVar);
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    const QString name = QString::fromLatin1(DeploymentFileName);
    const QString beside = QDir(programDir).filePath(name);
    // Installed on Linux, the programs live in /usr/bin and their settings in /etc.
    if (!systemDir.isEmpty() && !QFileInfo::exists(beside)) {
        const QString system = QDir(systemDir).filePath(name);
        if (QFileInfo::exists(system)) return system;
    }
    return beside;
}

TDeploymentResult LoadDeploymentFile(const QString& path) {
    const std::string name = path.toStdString();
    QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        TDeploymentResult r;
        r.errors.push_back(name + ": the settings file cannot be read");
        return r;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        TDeploymentResult r;
        r.errors.push_back(name + ": the settings file is not a valid INI file");
        return r;
    }
    std::map<std::string, std::string> values;
    file.beginGroup(QString::fromLatin1(DeploymentSection));
    for (const char* key : {GuardCodeKey, IdCodeAKey, IdCodeBKey}) {
        const QVariant v = file.value(QString::fromLatin1(key));
        if (!v.isValid()) continue;
        // An unquoted value with a comma comes back as a list; the comma belongs to the code.
        const QString text =
            v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
        values[key] = text.toStdString();
    }
    file.endGroup();
    return ValidateDeployment(values, name);
}
