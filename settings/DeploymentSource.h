// Where the deployment settings come from and how their file is read,
// without Qt: both programs read zk4update.ini through this, with the INI
// reader that reads it as QSettings does (IniFile.h).
#pragma once

#include "Deployment.h"
#include "IniFile.h"

#include <string>
#include <string_view>

// Which file to read: an explicit --config path wins, then the value of
// ZK4_CONFIG (`environment`, empty when unset), then zk4update.ini in
// `programDir` (the program's own folder), then, when that does not exist,
// zk4update.ini in `systemDir` (empty: none)
// if it exists there. Paths are UTF-8. `systemDir` is an installed program's
// settings folder: /etc on Linux, %ProgramData%\zk4update on Windows
// (settings/os/SystemSettingsFolder.h).
std::string DeploymentFilePathFor(const std::string& explicitPath, const std::string& environment,
                                  const std::string& programDir, const std::string& systemDir);

// Reads [Device] from the file at `path` (UTF-8). A file that does not exist,
// is no regular file or cannot be read is one error naming it, and so is a
// file whose INI form is broken (a section line without its "]").
TDeploymentResult ReadDeploymentFile(const std::string& path, bool caseSensitive = IniKeysCaseSensitive);

// The same for the file's content; `name` names it in the errors.
TDeploymentResult ReadDeploymentText(std::string_view content, const std::string& name,
                                     bool caseSensitive = IniKeysCaseSensitive);
