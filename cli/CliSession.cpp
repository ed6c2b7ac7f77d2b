#include "CliSession.h"

#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "OsSerialBackend.h"
#include "PortNaming.h"

CliSession::CliSession(const Options& options, ILogPane& pane, IMessageBoxes& boxes) : ports_(options.portMap) {
    if (options.settings) options.settings(state_);
    if (options.debug) state_.Loose.fDispDebugInfo = 1;
    // A port named by its adapter is looked up by it at every open and lock.
    const auto resolve = PortResolverFor(ports_, options.portLabels);
    cont_ = std::make_unique<TFlashWrRXCont>(clock_, std::make_unique<OsSerialBackend>(&clock_, resolve), &pane, &boxes,
                                             state_.Settings);
    lock_ = std::make_unique<TPortLock>(resolve, "zk4update-cli");
    cont_->Ownership = lock_.get();
    if (options.stopRequests) {
        stop_ = std::make_unique<TStopRule>(*options.stopRequests);
        cont_->Stop = stop_.get();
    }
    if (!options.portLabels.empty())
        cont_->PortLabel = [labels = options.portLabels](const std::string& com) {
            const auto it = labels.find(com);
            return it == labels.end() ? com : it->second;
        };
    window_ = std::make_unique<TMainWindowCore>(state_, *cont_, &pane, &boxes);
    window_->CopyDisplayFlags();
    LoadEmbeddedImage(*cont_, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
}

// Members are destroyed in reverse order, so the controller goes before the stop rule and the lock
// it points to.
CliSession::~CliSession() = default;
