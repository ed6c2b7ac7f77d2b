#include "CliSession.h"

#include "EmbeddedFirmware.h"
#include "ImageAccess.h"
#include "QtSerialBackend.h"

CliSession::CliSession(const Options& options, ILogPane& pane, IMessageBoxes& boxes) {
    state_.Loose.fDispDebugInfo = options.debug ? 1 : 0;
    cont_ = std::make_unique<TFlashWrRXCont>(clock_, std::make_unique<QtSerialBackend>(&clock_), &pane, &boxes,
                                             state_.Settings);
    window_ = std::make_unique<TMainWindowCore>(state_, *cont_, &pane, &boxes);
    window_->CopyDisplayFlags();
    LoadEmbeddedImage(*cont_, EmbeddedFirmwareData(), EmbeddedFirmwareSize());
}

CliSession::~CliSession() = default;
