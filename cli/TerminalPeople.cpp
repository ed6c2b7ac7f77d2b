/*
 * Stands in for dialogs on a terminal: a status line redrawn in place on standard error, a port
 * choice filled from choice_, and a notice that waits for input. The progress setters store their
 * part and redraw the whole line. Other text must wait for ClearLine, as TerminalNotice does, or
 * it would run on from the status line.
 */
#include "TerminalPeople.h"

#include "ConsoleWrite.h"
#include "ProgramEnvironment.h"

#include <chrono>
#include <future>
#include <iostream>

TerminalProgress::TerminalProgress(std::FILE* err) : err_(err), tty_(IsTerminal(err)) {}

void TerminalProgress::ClearLine() {
    if (!tty_ || !shown_) return;
    ConsoleWrite(err_, "\r\033[K");
    shown_ = false;
}

void TerminalProgress::Redraw() {
    // After Enable a late setter still stores its value but cannot bring the line back.
    if (!tty_ || finished_) return;
    ConsoleFlushOut();
    // Step "Erase", title "A" and gauge 40 give "Erase [A] 40%"; a gauge of 0 and empty parts are
    // left out.
    std::string line = step_;
    if (!title_.empty()) line += " [" + title_ + "]";
    if (gauge_ > 0) line += " " + std::to_string(gauge_) + "%";
    if (!address_.empty()) line += " " + address_;
    ConsoleWrite(err_, "\r\033[K" + line);
    shown_ = true;
}

void TerminalProgress::SetGauge(int percent) {
    gauge_ = percent;
    Redraw();
    // Reported even when Redraw draws nothing, as with err_ redirected to a file.
    if (events_) events_->Gauge(percent);
}

void TerminalProgress::SetTitle(const std::string& text) {
    title_ = text;
    Redraw();
}

void TerminalProgress::SetAddressText(const std::string& text) {
    address_ = text;
    Redraw();
}

void TerminalProgress::Open(const std::string&, const std::string& title) {
    step_ = title;
    Redraw();
}

void TerminalProgress::SetText(const std::string& text) {
    step_ = text;
    Redraw();
}

void TerminalProgress::Close() {
    step_.clear();
    ClearLine();
}

void TerminalProgress::SetLabel1(const std::string& text) {
    step_ = text;
    result_ = text;
    Redraw();
}

void TerminalProgress::Enable() {
    // The result is shown: the update has ended.
    ClearLine();
    finished_ = true;
}

TOpenPortDialogResult TerminalPortDialog::Run(const TOpenPortDialogSetup& setup) {
    TOpenPortDialogResult r;
    r.open = true;
    r.entries = setup.entries;
    r.selected = setup.selected;
    r.autoCheck = choice_.autoCheck;
    r.rewriteMode = choice_.rewrite;
    // A negative rewriteSpeedItem means none was chosen, so the setup's speed stays.
    r.comSpeedItem = choice_.rewriteSpeedItem >= 0 ? choice_.rewriteSpeedItem : setup.comSpeedItem;
    if (!choice_.port.empty()) {
        r.selected = -1;
        for (size_t i = 0; i < setup.entries.size(); ++i) {
            const std::string& e = setup.entries[i];
            // The name must end the entry or be followed by '(', so COM1 matches "COM1(" but not
            // "COM10".
            if (e.compare(0, choice_.port.size(), choice_.port) == 0 &&
                (e.size() == choice_.port.size() || e[choice_.port.size()] == '('))
                r.selected = int(i);
        }
        // A port that is not on the list leaves nothing selected: nothing is scanned.
        if (r.selected < 0) r.entries.clear();
    }
    return r;
}

void TerminalNotice::Show(const std::string& caption, const std::string& label1, const std::string& label2) {
    progress_.ClearLine();
    ConsoleFlushOut();
    ConsoleWrite(stderr, "[" + caption + "] " + label1 + "\n" + label2 + "\n");
    if (events_) events_->NoticeShown(caption, label1, label2);
    // Enter, or the end of standard input.
    const bool line = !wait_ || WaitForInputLine(meanwhile);
    // Without wait_ nothing is read and line is true, so wait_ is tested first.
    if (events_) events_->NoticeAnswered(!wait_ ? "yes" : line ? "enter" : "end_of_input");
}

// True for any line read, even an empty one; false at the end of input. meanwhile runs on the
// calling thread, about every 100 ms.
bool WaitForInputLine(const std::function<void()>& meanwhile) {
    auto read = [] {
        std::string line;
        return static_cast<bool>(std::getline(std::cin, line));
    };
    if (!meanwhile) return read();
    // The line is read aside, so that the wait goes on hearing requests.
    auto line = std::async(std::launch::async, read);
    while (line.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) meanwhile();
    return line.get();
}
