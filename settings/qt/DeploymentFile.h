// The deployment settings file for the programs built with Qt: the same
// choice of file and the same reader as the command line (DeploymentSource.h),
// with the program's folder and the environment as Qt knows them.
#pragma once

#include "Deployment.h"

#include <QString>

// Which file to read: an explicit --config path wins, then ZK4_CONFIG, then
// zk4update.ini beside the program, then (an installed program)
// zk4update.ini in the system's settings folder (SystemSettingsFolder.h:
// %ProgramData%\zk4update on Windows, /etc for a /usr install on Linux).
QString DeploymentFilePath(const QString& explicitPath);
// The same for a program in `programDir` with the system's settings in
// `systemDir` (empty: none).
QString DeploymentFilePath(const QString& explicitPath, const QString& programDir, const QString& systemDir);

// Reads [Device] from `path`. A file that does not exist or cannot be read is
// reported as an error naming the file.
TDeploymentResult LoadDeploymentFile(const QString& path);
