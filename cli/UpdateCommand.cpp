#include "UpdateCommand.h"

#include "CliSession.h"
#include "FirmwareUpdate.h"
#include "ImageFile.h"
#include "Startup.h"

int UpdateCommand::Run(CliSession& session, TerminalProgress& progress) {
    TMainWindowCore& w = session.Window();
    TFlashWrRXCont& c = session.Cont();
    c.Progress = &progress;

    if (!options_.imagePath.empty() && !(DropImageFile(w, options_.imagePath) && c.ImageLoaded)) return ExitNg;

    TerminalPortDialog dialog(options_.port);
    TerminalQuiet quiet;
    TStartupPeople startup{&dialog, &progress, &quiet};
    const TStartupOutcome out = ConnectAtStartup(w, session.Ports(), startup, w.State.Settings.BpsMode);
    CheckStartupResult(w, out.found, &quiet);
    progress.ClearLine();
    if (!c.ConnectionFound) {
        c.ClosePort();
        return ExitNoReaderWriter;
    }

    TerminalNotice notice(options_.waitForEnter, progress);
    TUpdateState update;
    update.Options = options_.flash;
    IPowerCycleNotice* shown = options_.notice ? options_.notice : &notice;
    TUpdatePeople people{&progress, shown, &quiet, &quiet, &quiet, &progress, options_.record};
    if (options_.started) options_.started(session);
    RunFirmwareUpdate(w, update, people);
    progress.ClearLine();
    return progress.Finished() && progress.Result() == "OK" ? ExitOk : ExitNg;
}
