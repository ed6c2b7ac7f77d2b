// The windows of the desktop program, as a terminal shows them: the port
// dialog answered from the command line, a progress line on standard error,
// the power-cycle notice as a prompt, the result as the exit status.
#pragma once

#include "People.h"
#include "PortsPeople.h"
#include "RunEvents.h"
#include "Scan.h"
#include "UpdatePeople.h"

#include <cstdio>
#include <functional>
#include <string>

// The progress displays (title, gauge, address box, the result dialog's
// texts, the scan's attempts) as one line on standard error, redrawn in
// place when standard error is a terminal; nothing otherwise.
class TerminalProgress : public IMainProgress, public IScanProgress, public IScanAbort, public IResultDialog {
  public:
    explicit TerminalProgress(std::FILE* err = stderr);

    // IScanAbort: the scan ends before its next attempt once `check` holds
    // (a stop taken).
    void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
    bool ScanAbortRequested() const override { return abortCheck_ && abortCheck_(); }
    // Who hears the gauge besides the terminal (--json); null: nobody.
    void SetEvents(IRunEvents* events) { events_ = events; }

    // IMainProgress
    void SetGauge(int percent) override;
    void SetTitle(const std::string& text) override;
    void SetAddressText(const std::string& text) override;
    // IScanProgress
    void Open(const std::string& caption, const std::string& title) override;
    void SetText(const std::string& text) override;
    void Close() override;
    void SetStatusText(const std::string&) override {}
    // IResultDialog
    void Open() override {}
    void SetLabel1(const std::string& text) override;
    void SetLabel2(const std::string&) override {}
    void SetLabel1Size(int) override {}
    void SetLabel1Colour(TResultColour) override {}
    void Enable() override;
    void WaitForAcknowledge() override {}

    // The result dialog's large text ("OK" or "NG") once the update ended.
    const std::string& Result() const { return result_; }
    bool Finished() const { return finished_; }

    // Call before other output goes to the same terminal.
    void ClearLine();

  private:
    void Redraw();

    std::FILE* err_;
    bool tty_;
    bool shown_ = false;
    std::string step_, title_, address_;
    int gauge_ = 0;
    std::string result_;
    bool finished_ = false;
    std::function<bool()> abortCheck_;
    IRunEvents* events_ = nullptr;
};

// Waits for a line on standard input (Enter, or the end of the input), and
// runs `meanwhile` every 100 ms as it waits (to answer requests to stop); the
// line is not kept. False when the input ended instead.
bool WaitForInputLine(const std::function<void()>& meanwhile);

// The port dialog answered by the command line's options.
class TerminalPortDialog : public IOpenPortDialog {
  public:
    struct Choice {
        std::string port; // "COMn" to select; empty: the dialog's preselection
        bool autoCheck = false;
        bool rewrite = false;
        int rewriteSpeedItem = -1; // -1: as preset from the settings
    };
    explicit TerminalPortDialog(Choice choice) : choice_(std::move(choice)) {}
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override;

  private:
    Choice choice_;
};

// The power-cycle notice: both texts, then Enter (or at once with --yes, or
// when standard input has ended); `events` hears it shown and answered.
class TerminalNotice : public IPowerCycleNotice {
  public:
    TerminalNotice(bool wait, TerminalProgress& progress, IRunEvents* events = nullptr)
        : wait_(wait), progress_(progress), events_(events) {}
    void Show(const std::string& caption, const std::string& label1, const std::string& label2) override;
    // Runs while the notice waits for Enter.
    std::function<void()> meanwhile;

  private:
    bool wait_;
    TerminalProgress& progress_;
    IRunEvents* events_;
};

class TerminalQuiet : public ISoundPlayer, public IMainWindowState, public IUpdateCommands {
  public:
    void Play(TSound) override {}
    void SetMainWindowEnabled(bool) override {}
    void SetUpdateCommandsEnabled(bool) override {}
};
