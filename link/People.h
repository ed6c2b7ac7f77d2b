// What the core shows to people. The front ends implement these with widgets
// (desktop) or text (terminal); tests implement them with recorders.
#pragma once

#include <string>

// The main window's log pane. Lines are UTF-8.
class ILogPane {
  public:
    virtual ~ILogPane() = default;
    virtual int LineCount() const = 0;
    virtual void Clear() = 0;
    virtual void Append(const std::string& line) = 0;
};

// Hears every line the log makes, shown or not (debug lines and hex traces
// whatever the display flags say): the run's log file.
class ILogTap {
  public:
    virtual ~ILogTap() = default;
    virtual void Line(const std::string& text) = 0;
};

// Modal message boxes.
class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    // A notice with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // An error box (the error icon, one button).
    virtual void ShowError(const std::string& text) { ShowMessage(text); }
};

// The main window's progress displays: the gauge (CGauge1), the step title
// (STTitle) and the step/address box (STAddr).
class IMainProgress {
  public:
    virtual ~IMainProgress() = default;
    virtual void SetGauge(int percent) = 0; // 0..100
    virtual void SetTitle(const std::string& text) = 0;
    virtual void SetAddressText(const std::string& text) = 0;
};
