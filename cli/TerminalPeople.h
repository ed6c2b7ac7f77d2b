// The windows of the desktop program, as a terminal shows them: the port
// dialog answered from the command line, a progress line on standard error,
// the power-cycle notice as a prompt, the result as the exit status.
#pragma once

#include "People.h"
#include "PortsPeople.h"
#include "RunEvents.h"
#include "Scan.h"
#include "UpdatePeople.h"
#include "ConsoleWrite.h"
#include "LiveText.h"
#include "UpdateEstimate.h"

#include <cstdio>
#include <functional>
#include <string>

// The progress displays (title, gauge, address box, the result dialog's
// texts, the scan's attempts) as one live line on the terminal (standard
// error, or standard output when only it is one), redrawn in place; nothing
// on a pipe or a file. During an update the line shows the step, its own
// gauge, the whole update's percentage and about how long is left (from the
// run's TUpdateEstimate): "ライト  45%  全体 52%  残り 約1分05秒".
class TerminalProgress : public IMainProgress, public IScanProgress, public IScanAbort, public IResultDialog {
  public:
    // `live`: the terminal of the live line (ConsoleLiveTerminal); null: none.
    explicit TerminalProgress(std::FILE* live = ConsoleLiveTerminal(true));
    virtual ~TerminalProgress() = default;

    // IScanAbort: the scan ends before its next attempt once `check` holds
    // (a stop taken).
    void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
    bool ScanAbortRequested() const override { return abortCheck_ && abortCheck_(); }
    // Who hears the gauge besides the terminal (--json); null: nobody.
    void SetEvents(IRunEvents* events) { events_ = events; }
    // The update's estimate, which hears the gauge and gives the whole
    // percentage and the time left; null: the line shows the step alone.
    void SetEstimate(TUpdateEstimate* estimate) { estimate_ = estimate; }

    // IMainProgress
    void SetGauge(int percent) override;
    void SetTitle(const std::string& text) override;
    void SetAddressText(const std::string&) override {}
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

    // Takes the line off the terminal until the progress next changes (the
    // scan is over, a message follows).
    void ClearLine();
    // While a prompt waits for Enter the line stays away.
    void Suspend(bool suspended);
    // The clock's idle moments: the time left moves on (a few times a
    // second at most).
    void Tick();

    // What the line shows now; an empty step: nothing.
    TLiveProgress Live();

  protected:
    // The progress changed (or time passed): the terminal's line is drawn
    // again; a worker tells its coordinator instead.
    virtual void Changed();

  private:
    std::FILE* live_;
    std::string scan_; // the scan's attempt while it runs
    std::string label1_, title_;
    int gauge_ = -1; // the gauge of the step named in gaugeStep_
    std::string gaugeStep_;
    std::string result_;
    bool finished_ = false;
    bool suspended_ = false;
    uint32_t lastTick_ = 0;
    bool ticked_ = false;
    std::function<bool()> abortCheck_;
    IRunEvents* events_ = nullptr;
    TUpdateEstimate* estimate_ = nullptr;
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
