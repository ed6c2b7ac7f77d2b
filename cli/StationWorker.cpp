#include "StationWorker.h"

#include "ChildProcess.h"
#include "ConsoleWrite.h"
#include "EnumCom.h"
#include "RwCommands.h"
#include "RwEeprom.h"
#include "StationEvents.h"
#include "StationJson.h"
#include "StationPresence.h"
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

// The station's port as it stands now: the device its COM name resolves
// to, looked up afresh (an adapter plugged in, moved or gone since), and
// whether it exists. Behind a small interface so that other ways of naming
// a port (an adapter's identity) can stand in.
class IStationPort {
  public:
    virtual ~IStationPort() = default;
    // The device path; empty when no such port exists now.
    virtual std::string Resolve() = 0;
};

class TComNamePort : public IStationPort {
  public:
    TComNamePort(OsPortSource& ports, std::string com) : ports_(ports), com_(std::move(com)) {}
    std::string Resolve() override {
        ports_.Refresh();
        const std::string path = ports_.Resolve(com_);
        std::error_code error;
        if (path.empty() || !std::filesystem::exists(path, error)) return {};
        return path;
    }

  private:
    OsPortSource& ports_;
    std::string com_;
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

// What the coordinator says on the worker's standard input, read aside so
// that every wait of the station hears it: stop requests, the notice's go.
class TCoordinatorInput {
  public:
    explicit TCoordinatorInput(TStopRequests* requests) : requests_(requests) {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::vector<std::string> f;
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (WorkerEvent::Decode(line, f) && f[0] == StationEvent::Stop && requests_) {
                    requests_->Request(f.size() > 1 && f[1] == "1" ? TStopCause::Interrupt : TStopCause::Terminate);
                } else {
                    goes_.fetch_add(1);
                }
            }
            // The coordinator is gone: the shift ends.
            ended_ = true;
            if (requests_) requests_->Request(TStopCause::Terminate);
        }).detach();
    }
    uint32_t Goes() const { return goes_.load(); }
    bool Ended() const { return ended_.load(); }

  private:
    TStopRequests* requests_;
    std::atomic<uint32_t> goes_{0};
    std::atomic<bool> ended_{false};
};

// The power-cycle notice at a station: answered at once (--yes), by the
// fixture's command (--power-cycle-cmd), or by the coordinator's go once
// the person pressed Enter for this station.
class TStationNotice : public IPowerCycleNotice {
  public:
    TStationNotice(const StationWorkerOptions& o, TCoordinatorInput& input, std::string portName, TStopRule* stop,
                   IRunEvents* events, TFlashWrRXCont& c)
        : o_(o), input_(input), port_(std::move(portName)), stop_(stop), events_(events), c_(c) {}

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
        const uint32_t before = input_.Goes();
        EmitWorkerEvent({WorkerEvent::Notice, caption, label1, label2});
        while (input_.Goes() == before && !input_.Ended()) {
            if (stop_) stop_->StopNow(); // answered, never taken here: the write is behind
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (events_) events_->NoticeAnswered(input_.Ended() ? "end_of_input" : "enter");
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
                return false;
            }
            if (stop_) stop_->StopNow();
        }
        // Still running: it is ended with the group.
        c_.AddTrace("NG: 電源再投入コマンドが " + std::to_string(StationTiming::PowerCycleCommandMs / 1000) +
                        " 秒で終わりません: " + o_.powerCycleCmd,
                    true);
        return false;
    }

    const StationWorkerOptions& o_;
    TCoordinatorInput& input_;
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
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string safe;
    for (char ch : port) safe += (ch == '/' || ch == '\\' || ch == ':') ? '_' : ch;
    while (!safe.empty() && safe.front() == '_') safe.erase(0, 1);
    const std::string base = dir + "/" + stamp + "_" + safe + "_unit" + std::to_string(unit);
    std::string name = base + ".mot";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, error)); ++n)
        name = base + "-" + std::to_string(n) + ".mot";
    return name;
}

class Station {
  public:
    explicit Station(StationWorkerOptions o)
        : o_(std::move(o)), input_(o_.session.stopRequests), com_(o_.update.port.port),
          probeSession_(o_.session, quietPane_, quietBoxes_), port_(probeSession_.Ports(), com_),
          lock_([this](const std::string& c) { return probeSession_.Ports().Resolve(c); }, "zk4update-cli"),
          shiftLock_(lock_) {
        probeSession_.Cont().Ownership = &shiftLock_;
        label_ = probeSession_.Cont().PortLabelOf(com_);
    }
    int Run();

  private:
    bool Stopping() const { return o_.session.stopRequests && o_.session.stopRequests->Count() != 0; }
    // Waits up to `ms`, at once over when a stop comes.
    void Pause(uint32_t ms);
    void SetWaiting(const char* state);
    // One probe round at the rate `rate`: whether the port exists, who answers.
    TStationPresence::Probe ProbeRound(int32_t rate, bool readId);
    bool WaitForArrival();
    // The update of the unit; false when the station must end (a stop, a set-up fault).
    bool Update();
    void WaitForLeaving();
    void Json(const char* event, const TJson& fields);

    StationWorkerOptions o_;
    TQuietPane quietPane_;
    TQuietBoxes quietBoxes_;
    TCoordinatorInput input_;
    std::string com_, label_;
    CliSession probeSession_;
    TComNamePort port_;
    TPortLock lock_;
    TShiftLock shiftLock_;
    TStationPresence presence_;
    int unit_ = 1;
    int32_t rate_ = 19200; // the last rate a reader/writer answered at
    size_t rateTurn_ = 0;
    std::string waiting_;
    std::string arrivedId_;
    int status_ = 0;
    bool swapped_ = false; // the next unit is there already
};

void Station::Pause(uint32_t ms) {
    OsClock& clock = probeSession_.Clock();
    const uint32_t start = clock.GetTickCount();
    while (!Stopping() && clock.GetTickCount() - start < ms) clock.Sleep(std::min<uint32_t>(50, ms));
}

void Station::Json(const char* event, const TJson& fields) {
    if (o_.json) ConsoleWrite(stdout, StationJsonLine(event, label_, unit_, fields, std::chrono::system_clock::now()));
}

void Station::SetWaiting(const char* state) {
    if (waiting_ == state) return;
    waiting_ = state;
    EmitWorkerEvent({StationEvent::Waiting, std::to_string(unit_), state});
    Json("waiting", {{"state", state}});
}

TStationPresence::Probe Station::ProbeRound(int32_t rate, bool readId) {
    TStationPresence::Probe p;
    TFlashWrRXCont& c = probeSession_.Cont();
    if (port_.Resolve().empty()) {
        c.CommX1.Close();
        shiftLock_.GiveUp(); // whatever appears under the name next is taken afresh
        return p;
    }
    p.portExists = true;
    c.Settings.BaudRate = rate;
    c.ApplyBitRate(rate);
    if (!c.OpenPort(PortNumberOf(com_))) {
        if (c.OwnedByAnotherRun || c.PortLockFailed) SetWaiting("in_use");
        return p;
    }
    c.RxFlush();
    p.readerWriter = ReadRomVersion(c, false) != 0;
    if (p.readerWriter && readId) {
        std::array<uint8_t, 124> factory{};
        if (ReadEepromBlock(c, 254, 1, factory, 62)) p.unitId = Hex(factory.data(), factory.size());
    }
    if (!p.readerWriter) p.ifBoard = ReadIfRomVersion(c, false) != 0;
    c.CommX1.Close(); // the lock stays the station's
    return p;
}

// Quiet rounds, one a second: the last rate found first, then each of the
// scan's rates in turn, one per round, so a unit at the last rate is found
// within a round and one at any rate within four.
bool Station::WaitForArrival() {
    static const int32_t kRates[] = {19200, 115200, 38400, 9600};
    OsClock& clock = probeSession_.Clock();
    waiting_.clear();
    while (!Stopping()) {
        const uint32_t began = clock.GetTickCount();
        int32_t rate = rate_;
        if (rateTurn_ % 2 == 1) rate = kRates[(rateTurn_ / 2) % 4];
        ++rateTurn_;
        const TStationPresence::Probe p = ProbeRound(rate, true);
        if (!p.portExists)
            SetWaiting("no_port");
        else if (p.readerWriter) {
            rate_ = rate;
            rateTurn_ = 0;
            arrivedId_ = p.unitId;
            return true;
        } else if (waiting_ != "in_use" || !probeSession_.Cont().OwnedByAnotherRun)
            SetWaiting("probing");
        const uint32_t spent = clock.GetTickCount() - began;
        if (spent < StationTiming::ProbeIntervalMs) Pause(StationTiming::ProbeIntervalMs - spent);
    }
    return false;
}

bool Station::Update() {
    TFlashWrRXCont& probe = probeSession_.Cont();
    EmitWorkerEvent({StationEvent::Arrived, std::to_string(unit_), std::to_string(rate_),
                     probe.RomVersion, arrivedId_});
    Json("arrived", {{"bit_rate", rate_},
                     {"rom_version", probe.RomVersion},
                     {"unit_id", arrivedId_.empty() ? TJson(nullptr) : TJson(arrivedId_.substr(0, 16))}});
    presence_.Arrived(arrivedId_);

    UpdateCommandOptions update = o_.update;
    if (!o_.backupDir.empty()) update.flash.backupPath = BackupName(o_.backupDir, label_, unit_);
    std::unique_ptr<TJsonRunEvents> events;
    if (o_.json) {
        TJsonRunInfo info = o_.jsonInfo;
        info.port = label_;
        if (!update.flash.backupPath.empty()) info.backupFile = update.flash.backupPath;
        const int unit = unit_;
        events = std::make_unique<TJsonRunEvents>(
            info, [unit](const std::string& line) { ConsoleWrite(stdout, WithUnitNumber(line, unit)); });
    }
    TerminalLogPane pane(o_.json ? stderr : stdout);
    TerminalMessages boxes;
    CliSession session(o_.session, pane, boxes);
    session.Cont().Deployment = *o_.deployment;
    session.Cont().Ownership = &shiftLock_;
    session.State().Settings.BaudRate = rate_;
    if (events) events->ticks = [&session] { return session.Clock().GetTickCount(); };
    TUnitReport report({o_.recordPath, o_.program, o_.version, o_.update.imagePath, true, events.get()});
    report.Attach(update);
    TStationNotice notice(o_, input_, label_, session.Stop(), events.get(), session.Cont());
    // Enter at a terminal goes through the coordinator as ever; --yes and the
    // fixture's command are answered here.
    update.notice = &notice;
    const uint32_t began = session.Clock().GetTickCount();
    const int status = UpdateCommand(update).Run(session, report.Progress());
    const uint32_t ms = session.Clock().GetTickCount() - began;
    if (session.Cont().ConnectionFound) rate_ = session.Cont().Settings.BaudRate;

    std::string result = status == ExitOk ? (report.outcome.same ? "same" : "OK") : "NG";
    if (status == ExitInterrupted || status == ExitTerminated) result = "stopped";
    EmitWorkerEvent({StationEvent::UnitEnd, std::to_string(unit_), result, report.outcome.failedStep,
                     std::to_string(ms)});
    if (status == ExitImageRefused || status == ExitImageUnreadable || status == ExitConfig) {
        status_ = status; // every unit would end so: the station ends
        return false;
    }
    return result != "stopped" && !Stopping();
}

void Station::WaitForLeaving() {
    OsClock& clock = probeSession_.Clock();
    EmitWorkerEvent({StationEvent::Present, std::to_string(unit_)});
    while (!Stopping()) {
        const uint32_t began = clock.GetTickCount();
        const TStationPresence::Probe p = ProbeRound(rate_, true);
        const auto verdict = presence_.Look(p, clock.GetTickCount());
        if (verdict != TStationPresence::Verdict::Present) {
            const char* how = verdict == TStationPresence::Verdict::Gone     ? "gone"
                              : verdict == TStationPresence::Verdict::Silent ? "silent"
                                                                             : "swapped";
            EmitWorkerEvent({StationEvent::Left, std::to_string(unit_), how});
            Json("left", {{"how", how}});
            swapped_ = verdict == TStationPresence::Verdict::Swapped;
            if (swapped_) arrivedId_ = p.unitId;
            return;
        }
        const uint32_t spent = clock.GetTickCount() - began;
        if (spent < StationTiming::ProbeIntervalMs) Pause(StationTiming::ProbeIntervalMs - spent);
    }
}

int Station::Run() {
    while (!Stopping()) {
        if (!swapped_ && !WaitForArrival()) break;
        swapped_ = false;
        if (!Update()) break;
        WaitForLeaving();
        ++unit_;
    }
    shiftLock_.GiveUp();
    return status_;
}
} // namespace

int RunStationWorker(StationWorkerOptions options) { return Station(std::move(options)).Run(); }
