#include "ConsoleWrite.h"

#include "LiveText.h"
#include "ProgramEnvironment.h"

#include <algorithm>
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
    std::vector<std::string> source; // as asked for
    std::vector<std::string> lines;  // as drawn: cut to the width
    bool wanted = false;             // shown unless hidden or the cursor is in the middle of a line
    bool onScreen = false;
    bool midLine = false; // the last text written to the terminal did not end its line
    int width = 0;        // the terminal's width when they were drawn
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
    const bool standard =
        (stream == stdout || stream == stderr) && (g_live.terminal == stdout || g_live.terminal == stderr);
    static const bool shared = SameTerminal(stdout, stderr);
    return standard && shared;
}

// From the end of the last live line back to where the first began, and
// everything from there to the end of the screen erased.
std::string EraseText(size_t rows) {
    if (rows <= 1) return "\r\033[K";
    return "\r\033[" + std::to_string(rows - 1) + "A\033[J";
}

// The rows the live lines take now. A terminal made narrower than they were
// drawn for wraps them anew (tmux, the Windows console, most terminals do),
// so each may take several rows.
size_t RowsNow() {
    const int now = TerminalSizeOf(g_live.terminal).columns;
    if (now <= 0 || now >= g_live.width) return g_live.lines.size();
    size_t rows = 0;
    for (const std::string& line : g_live.lines) rows += size_t(std::max(1, (TextColumns(line) + now - 1) / now));
    return rows;
}

std::string DrawText(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void Erase() {
    if (!g_live.onScreen) return;
    g_live.onScreen = false;
    Write(g_live.terminal, EraseText(RowsNow()));
}

// The lines cut to the terminal as it is now: one column less than its
// width (a line that fills the last column leaves some terminals waiting to
// wrap, others wrapped already), and no more of them than its rows less one.
std::vector<std::string> Fitted(int& width) {
    const TerminalSize size = TerminalSizeOf(g_live.terminal);
    width = size.columns > 0 ? size.columns : 80;
    const std::vector<std::string>& lines = g_live.source;
    size_t rows = lines.size();
    if (size.rows > 1 && rows > size_t(size.rows - 1)) rows = size_t(size.rows - 1);
    std::vector<std::string> out;
    for (size_t i = 0; i < rows; ++i) {
        const bool last = i + 1 == rows && rows < lines.size();
        const std::string text = last ? "(+" + std::to_string(lines.size() - rows + 1) + ")" : lines[i];
        out.push_back(FitToColumns(text, width - 1));
    }
    return out;
}

// Erases what is on the screen (`erase`, as it was drawn) and draws the
// lines anew, in one write so that they never flicker.
void Redraw(std::string erase) {
    int width = 0;
    std::vector<std::string> lines = Fitted(width);
    g_live.onScreen = false;
    if (!g_live.wanted || g_live.midLine || lines.empty()) {
        if (!erase.empty()) Write(g_live.terminal, erase);
        return;
    }
    g_live.lines = std::move(lines);
    g_live.width = width;
    g_live.onScreen = Write(g_live.terminal, erase + DrawText(g_live.lines));
}

void Draw() {
    if (!g_live.onScreen) Redraw({});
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
    if (terminal != g_live.terminal) {
        Erase();
        g_live.terminal = terminal;
    }
    g_live.wanted = true;
    g_live.source = lines;
    if (g_live.onScreen) {
        int width = 0;
        if (Fitted(width) == g_live.lines && width == g_live.width) return;
        Redraw(EraseText(RowsNow()));
        return;
    }
    Redraw({});
}

void ConsoleLiveHide() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.wanted = false;
    Erase();
}
