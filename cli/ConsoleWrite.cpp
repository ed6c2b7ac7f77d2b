#include "ConsoleWrite.h"

#include "LiveText.h"
#include "ProgramEnvironment.h"

#include <mutex>
#include <set>

namespace {
std::mutex g_mutex;
std::set<std::FILE*>& Dropped() {
    static std::set<std::FILE*> dropped;
    return dropped;
}

// The live lines, as drawn on their terminal.
struct LiveLines {
    std::FILE* terminal = nullptr;
    std::vector<std::string> lines; // cut to the width
    bool wanted = false;            // shown unless hidden or the cursor is in the middle of a line
    bool onScreen = false;
    bool midLine = false; // the last text written to the terminal did not end its line
};
LiveLines g_live;

// Under g_mutex: writes and flushes, or drops the stream for good.
bool Write(std::FILE* stream, std::string_view text) {
    if (Dropped().count(stream)) return false;
    // A Windows console gets wide characters; anything else the UTF-8 bytes.
    if (WriteText(stream, text)) return true;
    // The first failure is the last write: the error is not worth a retry
    // per line, and a stream half-written stays as its reader last saw it.
    Dropped().insert(stream);
    std::clearerr(stream);
    return false;
}

// True when what goes to `stream` appears on the live lines' terminal.
bool OnLiveTerminal(std::FILE* stream) {
    if (!g_live.terminal) return false;
    if (stream == g_live.terminal) return true;
    const bool standard = (stream == stdout || stream == stderr) && (g_live.terminal == stdout || g_live.terminal == stderr);
    static const bool shared = SameTerminal(stdout, stderr);
    return standard && shared;
}

// From the end of the last live line back to where the first began, and
// everything from there to the end of the screen erased.
std::string EraseText(size_t rows) {
    if (rows <= 1) return "\r\033[K";
    return "\r\033[" + std::to_string(rows - 1) + "A\033[J";
}

std::string DrawText(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void Erase() {
    if (!g_live.onScreen) return;
    g_live.onScreen = false;
    Write(g_live.terminal, EraseText(g_live.lines.size()));
}

void Draw() {
    if (!g_live.wanted || g_live.onScreen || g_live.midLine || g_live.lines.empty()) return;
    g_live.onScreen = Write(g_live.terminal, DrawText(g_live.lines));
}
} // namespace

bool ConsoleDropped(std::FILE* stream) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Dropped().count(stream) != 0;
}

bool ConsoleWrite(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Dropped().count(stream)) return false;
    const bool live = OnLiveTerminal(stream);
    if (live) Erase();
    const bool written = Write(stream, text);
    if (live) {
        if (!text.empty()) g_live.midLine = text.back() != '\n';
        Draw();
    }
    return written;
}

void ConsoleFlushOut() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!Dropped().count(stdout)) std::fflush(stdout);
}

std::FILE* ConsoleLiveTerminal(bool outputFree) {
    if (IsTerminal(stderr)) return stderr;
    if (outputFree && IsTerminal(stdout)) return stdout;
    return nullptr;
}

void ConsoleLiveShow(std::FILE* terminal, const std::vector<std::string>& lines) {
    if (!terminal) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Dropped().count(terminal)) return;
    const TerminalSize size = TerminalSizeOf(terminal);
    // One column short of the width: a line that fills the last column
    // leaves some terminals waiting to wrap, others wrapped already.
    const int columns = (size.columns > 0 ? size.columns : 80) - 1;
    size_t rows = lines.size();
    if (size.rows > 1 && rows > size_t(size.rows - 1)) rows = size_t(size.rows - 1);
    std::vector<std::string> fitted;
    for (size_t i = 0; i < rows; ++i) {
        const bool last = i + 1 == rows && rows < lines.size();
        fitted.push_back(FitToColumns(last ? "(+" + std::to_string(lines.size() - rows + 1) + ")" : lines[i], columns));
    }
    if (terminal != g_live.terminal) {
        Erase();
        g_live.terminal = terminal;
    }
    g_live.wanted = true;
    if (g_live.onScreen && fitted == g_live.lines) return;
    // Erased and drawn in one write, so the lines never flicker.
    std::string text = g_live.onScreen ? EraseText(g_live.lines.size()) : std::string();
    g_live.lines = std::move(fitted);
    g_live.onScreen = false;
    if (g_live.midLine || g_live.lines.empty()) {
        if (!text.empty()) Write(terminal, text);
        return;
    }
    g_live.onScreen = Write(terminal, text + DrawText(g_live.lines));
}

void ConsoleLiveHide() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.wanted = false;
    Erase();
}
