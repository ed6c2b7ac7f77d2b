// Where a machine's deployment settings file lives when the program has none
// beside it: the place an installed program's settings file goes.
//   Windows: <ProgramData>\zk4update (machine-wide data, %ProgramData%; the
//            installer puts the default file there, and a site's IT edits
//            it; Program Files, where the program lives, is no place users
//            or sites write to),
//   elsewhere: the system's settings folder of the installed programs (/etc
//            for the /usr prefix).
#pragma once

#include <string>

// The folder, absolute and UTF-8; empty when the system has none (a build
// that is not installed anywhere, or Windows without a known ProgramData).
std::string SystemSettingsFolder();
