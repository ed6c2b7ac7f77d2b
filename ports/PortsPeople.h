// What the scans and the start-up connection show to people.
#pragma once

#include <string>
#include <vector>

// The scan's small progress window (stays on top, cannot be cancelled) and
// the main window's status bar.
class IScanProgress {
  public:
    virtual ~IScanProgress() = default;
    virtual void Open(const std::string& caption, const std::string& title) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void Close() = 0;
    virtual void SetStatusText(const std::string& text) = 0; // main window status bar
};

// The open-port dialog as the start-up connection fills it.
struct TOpenPortDialogSetup {
    std::string caption;
    std::vector<std::string> entries; // "COM3(description)"
    int selected = -1;                // preselected entry, -1 for none
    bool autoCheck = false;
    std::vector<std::string> writeSpeeds; // hidden write-speed box
    int writeSpeedIndex = 1;
    int comSpeedItem = 1; // hidden speed radio group (re-write settings)
};

// What the person chose.
struct TOpenPortDialogResult {
    bool open = false;                // Open pressed; false for Cancel
    std::vector<std::string> entries; // the list as it stood (it may have been refreshed)
    int selected = -1;
    bool autoCheck = false;
    bool rewriteMode = false; // re-write settings: "再書込み行う"
    int comSpeedItem = 1;
};

class IOpenPortDialog {
  public:
    virtual ~IOpenPortDialog() = default;
    // Shows the dialog modally.
    virtual TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) = 0;
};

// Enabled state of the update commands of the main window (tool button and
// firmware menu; the pop-up item is never disabled).
class IUpdateCommands {
  public:
    virtual ~IUpdateCommands() = default;
    virtual void SetUpdateCommandsEnabled(bool enabled) = 0;
};
