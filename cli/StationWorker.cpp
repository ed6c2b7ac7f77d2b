#include "StationWorker.h"

#include "ChildProcess.h"
#include "ConsoleWrite.h"
#include "EnumCom.h"
#include "ImageAccess.h"
#include "ImageFile.h"
#include "PortNaming.h"
#include "RwCommands.h"
#include "RwEeprom.h"
#include "StationEvents.h"
#include "StationJson.h"
#include "StationFiles.h"
#include "StationLoop.h"
#include "StopForwarding.h"
#include "StopRule.h"
#include "TerminalLogPane.h"
#include "TerminalMessages.h"
#include "UpdateRecord.h"
#include "UpdateReport.h"
#include "WorkerChannel.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

// The station's port as it stands now: the device its name resolves to,
// looked up afresh each round (an adapter plugged in, moved or gone since).
// Behind a small interface so that other ways of naming a port (an
// adapter's identity) can stand in.
class IPortResolver {
  public:
    virtual ~IPortResolver() = default;
    // The device path; empty when no such port exists now.
    virtual std::string Resolve() = 0;
};

// The station's COM name as a run resolves it (PortNaming.h): a port
// named by its adapter (usb-serial=SERIAL[:N]) or a stable link is looked
// up by that name, any other through the port directory, the machine's
// ports listed afresh each round.
class TComNamePort : public IPortResolver {
  public:
    TComNamePort(OsPortSource& ports, std::string com, const std::map<std::string, std::string>& labels)
        : ports_(ports), com_(std::move(com)), resolve_(PortResolverFor(ports, labels)) {}
    std::string Resolve() override {
        ports_.Refresh();
        const std::string path = resolve_(com_);
        std::error_code error;
        if (path.empty() || !std::filesystem::exists(path, error)) return {};
        return path;
    }

  private:
    OsPortSource& ports_;
    std::string com_;
    std::function<std::string(const std::string&)> resolve_;
};

// The port's lock for the whole shift: the runs of the units open and close
// the port as a single run does, and their closes give nothing up; the
// station lets the lock go only when the port is gone, and at its end.
class TShiftLock : public IPortOwnership {
  public:
    explicit TShiftLock(IPortOwnership& lock) : lock_(lock) {}
    bool Take(const std::string& port, std::string& holder) override { return lock_.Take(port, holder); }
    void Release() override {}
    std::string Held() const override { return lock_.Held(); }
    std::string LockFailure() const override { return lock_.LockFailure(); }
    void GiveUp() { lock_.Release(); }

  private:
    IPortOwnership& lock_;
};

class TQuietPane : public ILogPane {
  public:
    int LineCount() const override { return 0; }
    void Clear() override {}
    void Append(const std::string&) override {}
};

class TQuietBoxes : public IMessageBoxes {
  public:
    void ShowMessage(const std::string&) override {}
};

// The power-cycle notice at a station: answered at once (--yes), by the
// fixture's command (--power-cycle-cmd), or by the coordinator's go once
// the person pressed Enter for this station.
class TStationNotice : public IPowerCycleNotice {
  public:
    TStationNotice(const StationWorkerOptions& o, std::string portName, TStopRule* stop, IRunEvents* events,
                   TFlashWrRXCont& c)
        : o_(o), port_(std::move(portName)), stop_(stop), events_(events), c_(c) {}

    void Show(const std::string& caption, const std::string& label1, const std::string& label2) override {
        if (events_) events_->NoticeShown(caption, label1, label2);
        if (!o_.powerCycleCmd.empty()) {
            const bool cycled = RunCommand();
            if (events_) events_->NoticeAnswered(cycled ? "command" : "command_failed");
            return;
        }
        if (o_.yes) {
            if (events_) events_->NoticeAnswered("yes");
            return;
        }
        ConsoleFlushOut();
        EmitWorkerEvent({WorkerEvent::Notice, caption, label1, label2});
        // The coordinator's go once the person pressed Enter for this station;
        // requests meanwhile are answered, never taken: the write is behind.
        TWorkerInput* input = TWorkerInput::Instance();
        const bool go = input && input->WaitForGo([this] {
            if (stop_) stop_->StopNow();
        });
        if (events_) events_->NoticeAnswered(go ? "enter" : "end_of_input");
    }

  private:
    // The fixture's own program, with the port's name as its one argument:
    // no shell sees the name. Exit status 0: the power was cycled.
    bool RunCommand() {
        TChildGroup group;
        std::string error;
        const size_t child = group.Start(o_.powerCycleCmd, {port_}, error);
        group.CloseInput(child);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StationTiming::PowerCycleCommandMs);
        std::string output;
        while (group.Running() && std::chrono::steady_clock::now() < until) {
            for (const auto& e : group.Wait(100)) {
                if (e.kind != TChildGroup::Event::Ended) {
                    output += e.data;
                    continue;
                }
                if (!e.started) {
                    c_.AddTrace("NG: 電源再投入コマンドを実行できません: " + o_.powerCycleCmd + " (" + error + ")", true);
                    return false;
                }
                if (!e.crashed && e.exitCode == 0) return true;
                c_.AddTrace("NG: 電源再投入コマンドが失敗しました: " + o_.powerCycleCmd + " (" +
                                (e.crashed ? std::string("crashed") : "exit " + std::to_string(e.exitCode)) + ")",
                            true);
                Said(output);
                return false;
            }
            if (stop_) stop_->StopNow();
        }
        // Still running: it is ended with the group.
        c_.AddTrace("NG: 電源再投入コマンドが " + std::to_string(StationTiming::PowerCycleCommandMs / 1000) +
                        " 秒で終わりません: " + o_.powerCycleCmd,
                    true);
        Said(output);
        return false;
    }

    // What a failed command wrote, for the person who mends the fixture.
    void Said(const std::string& output) {
        size_t from = 0;
        for (int lines = 0; from < output.size() && lines < 20; ++lines) {
            size_t nl = output.find('\n', from);
            if (nl == std::string::npos) nl = output.size();
            std::string line = output.substr(from, nl - from);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) c_.AddTrace("  " + line, true);
            from = nl + 1;
        }
    }

    const StationWorkerOptions& o_;
    std::string port_;
    TStopRule* stop_;
    IRunEvents* events_;
    TFlashWrRXCont& c_;
};

// The report of one unit's update, which also keeps how it ended.
class TUnitReport : public UpdateReport {
  public:
    using UpdateReport::UpdateReport;
    void UpdateEnded(const TUpdateState& state) override {
        UpdateReport::UpdateEnded(state);
        outcome = state.Outcome;
    }
    TUpdateOutcome outcome;
};

std::string Hex(const uint8_t* data, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

// A name no file has in `dir`: the time, the port, the unit.
std::string BackupName(const std::string& dir, const std::string& port, int unit) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return StationBackupName(dir, port, unit, local);
}

// The station's port and its units as the loop drives them, and what it
// tells the coordinator and the line controller.
class Station : public IStationPort, public IStationEvents {
  public:
    explicit Station(StationWorkerOptions o)
        : o_(std::move(o)), com_(o_.update.port.port),
          probeSession_(o_.session, quietPane_, quietBoxes_),
          port_(probeSession_.Ports(), com_, o_.session.portLabels),
          lock_(PortResolverFor(probeSession_.Ports(), o_.session.portLabels), "zk4update-cli"),
          shiftLock_(lock_) {
        probeSession_.Cont().Ownership = &shiftLock_;
        // The probes write nothing: the image's copy is not kept twice for the shift.
        std::vector<uint8_t>().swap(probeSession_.Cont().ImageBuffer);
        probeSession_.Cont().ImageLoaded = false;
        label_ = probeSession_.Cont().PortLabelOf(com_);
    }
    int Run() {
        // An image that every unit would refuse ends the shift before any unit.
        if (const int refused = CheckImage()) return refused;
        // A stop request, or the coordinator gone (the end of the worker's input).
        TStationLoop loop(probeSession_.Clock(), *this, *this, [this] {
            TWorkerInput* input = TWorkerInput::Instance();
            return (o_.session.stopRequests && o_.session.stopRequests->Count() != 0) || (input && input->Ended());
        });
        const int status = loop.Run();
        shiftLock_.GiveUp();
        return status;
    }

    // IStationPort
    Round Probe(int32_t rate, bool readId) override;
    void Gone() override {
        probeSession_.Cont().CommX1.Close();
        shiftLock_.GiveUp(); // whatever appears under the name next is taken afresh
    }
    UnitEnd Update(int unit, int32_t rate) override;

    // IStationEvents
    void Waiting(int unit, const std::string& state) override {
        EmitWorkerEvent({StationEvent::Waiting, std::to_string(unit), state});
        Json("waiting", unit, {{"state", state}});
    }
    void Arrived(int unit, int32_t rate, const std::string& romVersion, const std::string& unitId) override {
        EmitWorkerEvent({StationEvent::Arrived, std::to_string(unit), std::to_string(rate), romVersion, unitId});
        // The reply's padding goes, as in "found".
        std::string rom = romVersion;
        while (!rom.empty() && (rom.back() == ' ' || rom.back() == '\0')) rom.pop_back();
        Json("arrived", unit, {{"bit_rate", rate},
                               {"rom_version", rom.empty() ? TJson(nullptr) : TJson(rom)},
                               {"unit_id", unitId.empty() ? TJson(nullptr) : TJson(unitId.substr(0, 16))}});
    }
    void UnitEnded(int unit, const UnitEnd& end) override {
        EmitWorkerEvent({StationEvent::UnitEnd, std::to_string(unit), end.result, end.failedStep, std::to_string(end.ms)});
    }
    void Present(int unit) override { EmitWorkerEvent({StationEvent::Present, std::to_string(unit)}); }
    void Left(int unit, const std::string& how) override {
        EmitWorkerEvent({StationEvent::Left, std::to_string(unit), how});
        Json("left", unit, {{"how", how}});
    }

  private:
    int CheckImage() {
        if (o_.update.imagePath.empty()) return 0;
        TerminalLogPane pane(o_.json ? stderr : stdout);
        TerminalMessages boxes;
        CliSession session(o_.session, pane, boxes);
        bool readError = false;
        int status = 0;
        if (!(DropImageFile(session.Window(), o_.update.imagePath, &readError) && session.Cont().ImageLoaded)) {
            status = readError ? ExitImageUnreadable : ExitImageRefused;
        } else if (const std::string outside = ImageOutsideRangeLine(session.Cont()); !outside.empty()) {
            session.Window().AddLog(outside, true);
            status = ExitImageRefused;
        }
        if (status && o_.json) {
            TJsonRunInfo info = o_.jsonInfo;
            info.port = label_;
            TJsonRunEvents events(info, [](const std::string& line) { ConsoleWrite(stdout, WithUnitNumber(line, 1)); });
            events.RunEnded(status, status == ExitImageUnreadable ? RunEndReason::ImageUnreadable : RunEndReason::ImageRefused,
                            nullptr);
        }
        return status;
    }

    void Json(const char* event, int unit, const TJson& fields) {
        if (o_.json) ConsoleWrite(stdout, StationJsonLine(event, label_, unit, fields, std::chrono::system_clock::now()));
    }

    StationWorkerOptions o_;
    TQuietPane quietPane_;
    TQuietBoxes quietBoxes_;
    std::string com_, label_;
    CliSession probeSession_;
    TComNamePort port_;
    TPortLock lock_;
    TShiftLock shiftLock_;
};

IStationPort::Round Station::Probe(int32_t rate, bool readId) {
    Round p;
    TFlashWrRXCont& c = probeSession_.Cont();
    if (port_.Resolve().empty()) return p;
    p.portExists = true;
    c.Settings.BaudRate = rate;
    c.ApplyBitRate(rate);
    if (!c.OpenPort(PortNumberOf(com_))) {
        p.inUse = c.OwnedByAnotherRun || c.PortLockFailed;
        return p;
    }
    c.RxFlush();
    p.readerWriter = ReadRomVersion(c, false) != 0;
    if (p.readerWriter) {
        p.romVersion = c.RomVersion;
        std::array<uint8_t, 124> factory{};
        if (readId && ReadEepromBlock(c, 254, 1, factory, 62)) p.unitId = Hex(factory.data(), factory.size());
    } else {
        p.ifBoard = ReadIfRomVersion(c, false) != 0;
    }
    c.CommX1.Close(); // the lock stays the station's
    return p;
}

IStationPort::UnitEnd Station::Update(int unit, int32_t rate) {
    UpdateCommandOptions update = o_.update;
    if (!o_.backupDir.empty()) update.flash.backupPath = BackupName(o_.backupDir, label_, unit);
    std::unique_ptr<TJsonRunEvents> events;
    if (o_.json) {
        TJsonRunInfo info = o_.jsonInfo;
        info.port = label_;
        if (!update.flash.backupPath.empty()) info.backupFile = update.flash.backupPath;
        events = std::make_unique<TJsonRunEvents>(
            info, [unit](const std::string& line) { ConsoleWrite(stdout, WithUnitNumber(line, unit)); });
    }
    TerminalLogPane pane(o_.json ? stderr : stdout);
    TerminalMessages boxes;
    CliSession session(o_.session, pane, boxes);
    session.Cont().Deployment = *o_.deployment;
    session.Cont().Ownership = &shiftLock_;
    session.State().Settings.BaudRate = rate;
    if (events) events->ticks = [&session] { return session.Clock().GetTickCount(); };
    TUnitReport report({o_.recordPath, o_.program, o_.version, o_.update.imagePath, true, events.get()});
    report.Attach(update);
    // --yes and the fixture's command are answered here; Enter at the
    // terminal through the coordinator, one station at a time.
    TStationNotice notice(o_, label_, session.Stop(), events.get(), session.Cont());
    update.notice = &notice;
    const uint32_t began = session.Clock().GetTickCount();
    const int status = UpdateCommand(update).Run(session, report.Progress());

    UnitEnd end;
    end.ms = session.Clock().GetTickCount() - began;
    if (session.Cont().ConnectionFound) end.rate = session.Cont().Settings.BaudRate;
    end.result = status == ExitOk ? (report.outcome.same ? "same" : "OK") : "NG";
    if (status == ExitInterrupted || status == ExitTerminated) end.result = "stopped";
    end.failedStep = report.outcome.failedStep;
    // Every unit would end so: the station ends.
    if (status == ExitImageRefused || status == ExitImageUnreadable || status == ExitConfig) end.fatalStatus = status;
    return end;
}
} // namespace

int RunStationWorker(StationWorkerOptions options) { return Station(std::move(options)).Run(); }
