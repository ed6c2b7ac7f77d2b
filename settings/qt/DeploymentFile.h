// Reads the deployment settings file with QSettings.
#pragma once

#include "Deployment.h"

#include <QString>

// Which file to read: an explicit --config path wins, then ZK4_CONFIG, then
// zk4update.ini beside the program.
QString DeploymentFilePath(const QString& explicitPath);

// Reads [Device] from `path`. A file that does not exist or cannot be read is
// reported as an error naming the file.
TDeploymentResult LoadDeploymentFile(const QString& path);
