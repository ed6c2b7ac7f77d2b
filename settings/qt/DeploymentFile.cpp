/*
 * Collects the program's folder, the environment variable and the built-in system folder as Qt
 * strings, and hands them as UTF-8 to the shared path choice and reader.
 */
#include "DeploymentFile.h"

#include "DeploymentSource.h"

#include <QCoreApplication>
#include <QDir>

QString DeploymentFilePath(const QString& explicitPath) {
#ifdef ZK4_SYSTEM_SETTINGS_DIR
    const QString systemDir = QStringLiteral(ZK4_SYSTEM_SETTINGS_DIR);
#else
    const QString systemDir;
#endif
    // The application object must exist by now, since Qt takes the program's folder from it.
    return DeploymentFilePath(explicitPath, QCoreApplication::applicationDirPath(), systemDir);
}

QString DeploymentFilePath(const QString& explicitPath, const QString& programDir, const QString& systemDir) {
    // An unset variable arrives as empty text, just like one set to nothing.
    return QString::fromStdString(DeploymentFilePathFor(
        explicitPath.toStdString(), qEnvironmentVariable(DeploymentEnvVar).toStdString(),
        QDir::toNativeSeparators(programDir).toStdString(), QDir::toNativeSeparators(systemDir).toStdString()));
}

TDeploymentResult LoadDeploymentFile(const QString& path) { return ReadDeploymentFile(path.toStdString()); }
