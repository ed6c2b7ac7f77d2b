#include "BatchDisplay.h"

#include "ConsoleWrite.h"
#include "ProgramEnvironment.h"
#include "FirmwareUpdate.h" // DisplayColumns

#include <algorithm>

namespace {
std::string Padded(const std::string& text, int columns) {
    std::string out = text;
    for (int c = DisplayColumns(text); c < columns; ++c) out += ' ';
    return out;
}

// Rounds to whole tenths before splitting, so a carry reaches the seconds: 59.96 gives 600 tenths
// and "60.0 s".
std::string SecondsText(double s) {
    const long tenths = long(s * 10 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

} // namespace

std::vector<std::string> SummaryTable(const std::vector<BatchRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"Port", "Model", "ROM before", "ROM after", "Result", "Time"});
    for (const auto& r : rows)
        cells.push_back({r.port, r.model, r.romBefore, r.romAfter, r.result, SecondsText(r.seconds)});
    // The header row is in cells already, so front() exists even with no rows, and no column is
    // narrower than its title.
    std::vector<int> widths(cells.front().size(), 0);
    for (const auto& line : cells)
        for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], DisplayColumns(line[i]));
    std::vector<std::string> out;
    for (const auto& line : cells) {
        std::string text;
        for (size_t i = 0; i < line.size(); ++i) {
            if (i) text += "  ";
            // The time is right-aligned; no blanks after the last column.
            if (i + 1 == line.size())
                text += std::string(size_t(widths[i] - DisplayColumns(line[i])), ' ') + line[i];
            else
                text += Padded(line[i], widths[i]);
        }
        out.push_back(text);
    }
    return out;
}

std::string PortLiveLine(const std::string& port, const TLiveProgress& progress) {
    return port + "  " + LiveLineText(progress);
}

ProgressBlock::ProgressBlock(bool outputFree) : terminal_(ConsoleLiveTerminal(outputFree)) {}

void ProgressBlock::Set(size_t index, const std::string& text) {
    if (index >= lines_.size()) lines_.resize(index + 1);
    if (lines_[index] == text) return;
    lines_[index] = text;
    dirty_ = true;
}

void ProgressBlock::Hide() {
    if (!terminal_) return;
    ConsoleLiveHide();
    dirty_ = true;
}

void ProgressBlock::Draw() {
    if (!terminal_ || !dirty_) return;
    ConsoleLiveShow(terminal_, lines_);
    dirty_ = false;
}
