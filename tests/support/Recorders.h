// Recorders that stand in for the people at the screen in tests.
#pragma once

#include "People.h"

#include <string>
#include <vector>

// Clear empties the lines and counts itself, so a test can tell a pane that was cleared from one
// that never got a line. A test may also empty `lines` directly, which leaves the count alone.
class RecordingLogPane : public ILogPane {
public:
    int LineCount() const override { return int(lines.size()); }
    void Clear() override {
        lines.clear();
        ++clears;
    }
    void Append(const std::string& line) override { lines.push_back(line); }

    std::vector<std::string> lines;
    int clears = 0;
};

class RecordingMessages : public IMessageBoxes {
public:
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    // An error goes into both lists: `shown` keeps its place among the other boxes, `errors` picks
    // it out.
    void ShowError(const std::string& text) override {
        shown.push_back(text);
        errors.push_back(text);
    }
    std::vector<std::string> shown;  // every box, errors included
    std::vector<std::string> errors; // error boxes only
};

class RecordingProgress : public IMainProgress {
public:
    void SetGauge(int percent) override { gauge.push_back(percent); }
    void SetTitle(const std::string& text) override { titles.push_back(text); }
    void SetAddressText(const std::string& text) override { addresses.push_back(text); }
    std::vector<int> gauge;
    std::vector<std::string> titles;
    std::vector<std::string> addresses;
};
