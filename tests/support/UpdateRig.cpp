/*
 * Builds simulated devices on the shared port hub, then puts the controller and main window core
 * on the same hub, so that writes by the tool reach the simulated boot program and flash.
 * AddDevice fills the hub, CreateController makes cont and win, and Startup and Update dereference
 * win, so CreateController must run before either. StartInRewriteMode goes through that order by
 * itself, up to the connection.
 */
#include "UpdateRig.h"
#include "EmbeddedFirmware.h"
#include "ImageAccess.h"

UpdateRig::UpdateRig() { update.Options.files = &files; }
UpdateRig::~UpdateRig() {
    // The window core was built on *cont, so it goes first.
    win.reset();
    cont.reset();
}

uint32_t UpdateRig::RwFlagsForRate(uint32_t bps) {
    // The code sits in bits 6 and 7: 38400 gives 2, so the flags are 0x88. A rate not listed gives
    // code 0, which AddDevice reads as 19200.
    const uint32_t code = bps == 9600 ? 1 : bps == 38400 ? 2 : bps == 115200 ? 3 : 0;
    return (code << 6) | 0x08;
}

RigDevice& UpdateRig::AddDevice(const std::string& port, SimReaderWriterConfig rw, SimBootConfig boot,
                                size_t userAreaSize) {
    auto d = std::make_unique<RigDevice>();
    d->flash = SimFlash::OfSize(userAreaSize);
    const uint32_t code = rw.opMode.flags >> 6;
    const uint32_t baud = code == 1 ? 9600 : code == 2 ? 38400 : code == 3 ? 115200 : 19200;
    d->wire = &hub.AddPort(port, baud);
    // An older firmware is in the flash (the erase has something to do),
    // unless its last update failed.
    if (!rw.bootAtPowerOn) d->flash.FillOldFirmware(rw.romVersion);
    d->boot = std::make_unique<SimBootRx>(*d->wire, d->flash, boot);
    d->rw = std::make_unique<SimReaderWriter>(*d->wire, rw, &d->flash, d->boot.get());
    d->wire->AttachDevice(d->rw.get());
    // The device lives on the heap, so this reference outlasts the move into the map, until the
    // same port is added again.
    RigDevice& ref = *d;
    devices[port] = std::move(d);
    // The person at the power-cycle notice switches every reader/writer off and on.
    notice.onShow = [this] {
        for (auto& [name, dev] : devices) dev->rw->PowerCycle();
    };
    return ref;
}

void UpdateRig::AddEmptyPort(const std::string& port) { hub.AddPort(port, 19200); }

void UpdateRig::CreateController(const std::function<void(TMainState&)>& tweak) {
    state = TMainState{};
    // Runs before the controller is given state.Settings, so its constructor already meets the
    // changed values.
    if (tweak) tweak(state);
    auto b = std::make_unique<SimComBackend>(hub);
    // Taken before the move empties b.
    backend = b.get();
    cont = std::make_unique<TFlashWrRXCont>(clock, std::move(b), &pane, &boxes, state.Settings);
    cont->Progress = &progress;
    cont->Deployment = {"123456789", "ZK4-DEMO-IDCODEA", "ZK4-DEMO-IDCODEB"};
    win = std::make_unique<TMainWindowCore>(state, *cont, &pane, &boxes);
    win->CopyDisplayFlags();
    LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
}

TStartupOutcome UpdateRig::Startup(std::function<void(const TOpenPortDialogSetup&, TOpenPortDialogResult&)> choose,
                                   bool cancel) {
    dialog.choose = std::move(choose);
    dialog.cancel = cancel;
    TStartupPeople people{&dialog, &scan, &commands};
    TStartupOutcome out = ConnectAtStartup(*win, ports, people, state.Settings.BpsMode);
    if (!out.cancelled) CheckStartupResult(*win, out, &commands);
    return out;
}

UpdateRig::RewriteStart UpdateRig::StartInRewriteMode(bool ifBoardPresent) {
    SimReaderWriterConfig cfg;
    cfg.bootAtPowerOn = true;
    cfg.ifBoardPresent = ifBoardPresent;
    RigDevice& dev = AddDevice("COM1", cfg);
    dev.rw->PowerCycle();
    CreateController();
    return {dev, Startup([](const TOpenPortDialogSetup&, TOpenPortDialogResult& r) { r.rewriteMode = true; })};
}

void UpdateRig::Update() { TB_WriteClick(*win, update, UpdatePeople()); }
