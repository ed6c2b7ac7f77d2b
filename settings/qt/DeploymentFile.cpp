/*
 * Gathers the explicit path, the environment variable and the two folders as UTF-8 strings, and
 * leaves choosing and reading the file to DeploymentFilePathFor and ReadDeploymentFile.
 */
#include "DeploymentFile.h"

#include "DeploymentSource.h"
#include "SystemSettingsFolder.h"

#include <QCoreApplication>
#include <QDir>

QString DeploymentFilePath(const QString& explicitPath) {
    // applicationDirPath() needs the QCoreApplication object, so call this overload only once that
    // exists.
    return DeploymentFilePath(explicitPath, QCoreApplication::applicationDirPath(),
                              QString::fromStdString(SystemSettingsFolder()));
}

QString DeploymentFilePath(const QString& explicitPath, const QString& programDir, const QString& systemDir) {
    return QString::fromStdString(DeploymentFilePathFor(
        explicitPath.toStdString(), qEnvironmentVariable(DeploymentEnvVar).toStdString(),
        QDir::toNativeSeparators(programDir).toStdString(), QDir::toNativeSeparators(systemDir).toStdString()));
}

TDeploymentResult LoadDeploymentFile(const QString& path) { return ReadDeploymentFile(path.toStdString()); }
