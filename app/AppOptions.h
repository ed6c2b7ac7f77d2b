// What the command line (and the tests) hand to the main window.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class IMessageBoxes;
class IOpenPortDialog;

struct TAppOptions {
    // --maintenance: shows the maintenance menus "コマンド" and "設定".
    bool maintenance = false;
    // --port-map / ZK4_PORT_MAP entries: "COM5" -> "/dev/pts/3".
    std::vector<std::pair<std::string, std::string>> portMap;
    // --config: the deployment settings file (empty: ZK4_CONFIG, then beside the program).
    QString configPath;
    // --record: the update record's file (empty: the one in the application-data folder).
    QString recordPath;

    // For tests: run the start-up connection at the first show (the program always does).
    bool startupConnection = true;
    // For tests: stand-ins for the message boxes and the open-port dialog.
    IMessageBoxes* messages = nullptr;
    IOpenPortDialog* openPortDialog = nullptr;
    // For tests: the folder of the port locks (empty: the system's lock
    // folder, which every run of the machine shares), so that a test's ports
    // are locked against its own holders only.
    std::string portLockFolder;
};
