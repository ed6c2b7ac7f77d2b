/*
 * Shows an update's progress as one live terminal line, and answers its port dialog and
 * power-cycle notice without windows. The progress setters store what they are given and go
 * through Changed, which rebuilds the line from Live unless it is suspended or finished. The
 * notice suspends that line around its prompt and resumes it afterwards.
 */
#include "TerminalPeople.h"

#include "ConsoleWrite.h"
#include "ProgramEnvironment.h"

#include <chrono>
#include <future>
#include <iostream>

TerminalProgress::TerminalProgress(std::FILE* live) : live_(live) {}

TLiveProgress TerminalProgress::Live() {
    TLiveProgress p;
    if (finished_) return p;
    // A scan's text takes the line over from the update's step, without percentages or time left.
    if (!scan_.empty()) {
        p.step = scan_;
        return p;
    }
    p.step = LiveStepName(label1_, title_);
    // The gauge belongs to the step it was set in: after 100 in one step, a step of another name
    // shows no percentage until its own SetGauge.
    if (gauge_ >= 0 && gaugeStep_ == p.step) p.stepPercent = gauge_;
    if (estimate_) {
        const TUpdateEstimate::Snapshot s = estimate_->Now();
        if (s.running) {
            p.wholePercent = s.wholePercent;
            p.msLeft = s.msLeft;
        }
    }
    return p;
}

void TerminalProgress::Changed() {
    if (!live_ || suspended_ || finished_) return;
    const TLiveProgress p = Live();
    if (p.step.empty())
        ConsoleLiveHide();
    else
        ConsoleLiveShow(live_, {LiveLineText(p)});
}

void TerminalProgress::ClearLine() {
    if (live_) ConsoleLiveHide();
}

void TerminalProgress::Suspend(bool suspended) {
    suspended_ = suspended;
    if (suspended)
        ClearLine();
    else
        Changed();
}

void TerminalProgress::Tick() {
    // Five times a second at most: the time left is shown in seconds.
    const uint32_t now = estimate_ ? estimate_->Now().msSpent : 0;
    // The estimate's spent time is the clock here, so without an estimate nothing is redrawn.
    // After a redraw at 1000 ms, a call at 1150 is skipped and one at 1200 draws.
    if (!estimate_ || (ticked_ && now - lastTick_ < 200)) return;
    ticked_ = true;
    lastTick_ = now;
    Changed();
}

void TerminalProgress::SetGauge(int percent) {
    if (estimate_) estimate_->Gauge(percent);
    gauge_ = percent;
    gaugeStep_ = LiveStepName(label1_, title_);
    Changed();
    if (events_) events_->Gauge(percent);
}

void TerminalProgress::SetTitle(const std::string& text) {
    title_ = text;
    Changed();
}

void TerminalProgress::Open(const std::string&, const std::string& title) {
    scan_ = title;
    Changed();
}

void TerminalProgress::SetText(const std::string& text) {
    scan_ = text;
    Changed();
}

void TerminalProgress::Close() {
    scan_.clear();
    ClearLine();
}

void TerminalProgress::SetLabel1(const std::string& text) {
    label1_ = text;
    result_ = text;
    Changed();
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
    // A negative rewriteSpeedItem means no choice was made, and the dialog's preset stands.
    r.comSpeedItem = choice_.rewriteSpeedItem >= 0 ? choice_.rewriteSpeedItem : setup.comSpeedItem;
    if (!choice_.port.empty()) {
        r.selected = -1;
        for (size_t i = 0; i < setup.entries.size(); ++i) {
            // The name must match whole, alone or followed by '(': COM1 takes "COM1(...)" but not
            // "COM10". If several entries match, the last one wins.
            const std::string& e = setup.entries[i];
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
    // The live line stays away while the prompt waits: Enter's echo would
    // leave it behind.
    progress_.Suspend(true);
    ConsoleFlushOut();
    ConsoleWrite(stderr, "[" + caption + "] " + label1 + "\n" + label2 + "\n");
    if (events_) events_->NoticeShown(caption, label1, label2);
    // Enter, or the end of standard input.
    const bool line = !wait_ || WaitForInputLine(meanwhile);
    if (events_) events_->NoticeAnswered(!wait_ ? "yes" : line ? "enter" : "end_of_input");
    progress_.Suspend(false);
}

// The callback runs on the calling thread, about every 100 ms, and its return does not cut the
// wait short: a line or the end of input does. False means the input ended.
bool WaitForInputLine(const std::function<void()>& meanwhile) {
    auto read = [] {
        std::string line;
        return static_cast<bool>(std::getline(std::cin, line));
    };
    // With nothing to run meanwhile, the calling thread reads the line itself.
    if (!meanwhile) return read();
    // The line is read aside, so that the wait goes on hearing requests.
    auto line = std::async(std::launch::async, read);
    while (line.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) meanwhile();
    return line.get();
}
