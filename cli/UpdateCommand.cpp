#include "UpdateCommand.h"

#include "CliSession.h"
#include "FirmwareUpdate.h"
#include "ImageAccess.h"
#include "ImageFile.h"
#include "Startup.h"

int UpdateCommand::Run(CliSession& session, TerminalProgress& progress) {
    TUpdateState update;
    bool ran = false;
    std::string reason;
    const int status = RunToEnd(session, progress, update, ran, reason);
    if (options_.events) options_.events->RunEnded(status, status == ExitOk ? "" : reason, ran ? &update : nullptr);
    return status;
}

int UpdateCommand::RunToEnd(CliSession& session, TerminalProgress& progress, TUpdateState& update, bool& ran,
                            std::string& reason) {
    namespace R = RunEndReason;
    TMainWindowCore& w = session.Window();
    TFlashWrRXCont& c = session.Cont();
    c.Progress = &progress;
    // Ctrl+C and SIGTERM: where the run may stop the core decides; a request
    // it does not take is answered on standard error.
    TStopRule* stop = session.Stop();
    if (stop) {
        stop->Answer = [&progress, &w](const std::string& text) {
            progress.ClearLine();
            if (w.Boxes) w.Boxes->ShowMessage(text);
        };
        progress.SetAbortCheck([stop] { return stop->Taken(); });
    }

    // Set-up faults end the run before any port is touched.
    if (!options_.imagePath.empty()) {
        bool readError = false;
        if (!(DropImageFile(w, options_.imagePath, &readError) && c.ImageLoaded)) {
            reason = readError ? R::ImageUnreadable : R::ImageRefused;
            return readError ? ExitImageUnreadable : ExitImageRefused;
        }
    }
    // A read-only run writes no image, so the image's fit is no concern of it.
    if (c.ImageLoaded && !options_.flash.ReadOnly()) {
        if (const std::string outside = ImageOutsideRangeLine(c); !outside.empty()) {
            w.AddLog(outside, true);
            reason = R::ImageRefused;
            return ExitImageRefused;
        }
    }
    if (options_.events) options_.events->RunStarted(c);
    // The port named on the command line is this run's from here to its end;
    // one that another update owns is said at once. (A search of every port
    // passes over the ones others own.)
    if (c.Ownership && !options_.port.autoCheck && !options_.port.port.empty()) {
        std::string holder;
        if (!c.Ownership->Take(options_.port.port, holder)) {
            const std::string label = c.PortLabelOf(options_.port.port);
            const std::string failure = c.Ownership->LockFailure();
            if (w.Boxes) w.Boxes->ShowMessage(failure.empty() ? PortInUseText(label, holder) : label + ": " + failure);
            reason = failure.empty() ? R::PortInUse : R::PortLockFailed;
            return failure.empty() ? ExitPortInUse : ExitPortLockFailed;
        }
    }

    TerminalPortDialog dialog(options_.port);
    TerminalQuiet quiet;
    TStartupPeople startup{&dialog, &progress, &quiet};
    const TStartupOutcome out = ConnectAtStartup(w, session.Ports(), startup, w.State.Settings.BpsMode);
    progress.ClearLine();
    if (stop && stop->Taken()) {
        // Stopped while looking for the reader/writer: nothing was changed.
        c.ClosePort();
        w.AddLog(StopLine(stop->Cause(), "R/Wの検索"), true);
        reason = R::Stopped;
        return StopExitStatus(stop->Cause());
    }
    // Only the interface board answered: the advice names this program's
    // re-write mode.
    CheckStartupResult(w, out, &quiet,
                       {"R/Wの電源を入れ直して、もう一度実行してください。",
                        "それでも同じ表示になる場合は、--rewrite を付けて実行してください。"});
    if (!c.ConnectionFound) {
        // Ports passed over for want of their lock are no proof that no
        // reader/writer is there.
        const bool lockFailed = c.PortLockFailed;
        c.ClosePort();
        reason = lockFailed                 ? R::PortLockFailed
                 : out.onlyIfBoardAnswered ? R::FirmwareNotRunning
                 : out.found               ? R::UnsupportedModel
                                           : R::NotFound;
        return lockFailed ? ExitPortLockFailed : ExitNoReaderWriter;
    }
    if (options_.events) options_.events->Found(c);

    TerminalNotice notice(options_.waitForEnter, progress, options_.events);
    // Requests that come while the notice waits for Enter are answered at once.
    if (stop) notice.meanwhile = [stop] { stop->StopNow(); };
    update.Options = options_.flash;
    IPowerCycleNotice* shown = options_.notice ? options_.notice : &notice;
    TUpdatePeople people{&progress, shown, &quiet, &quiet, &quiet, &progress, options_.record, stop};
    // The whole update's percentage and time left, on the live line.
    TUpdateEstimate estimate(c.clock);
    people.estimate = &estimate;
    progress.SetEstimate(&estimate);
    session.Clock().idle = [&progress] { progress.Tick(); };
    if (options_.started) options_.started(session);
    RunFirmwareUpdate(w, update, people);
    session.Clock().idle = nullptr;
    progress.SetEstimate(nullptr);
    ran = true;
    progress.ClearLine();
    reason = R::StepFailed;
    if (stop && stop->Taken()) {
        reason = R::Stopped;
        return StopExitStatus(stop->Cause());
    }
    return progress.Finished() && progress.Result() == "OK" ? ExitOk : ExitNg;
}
