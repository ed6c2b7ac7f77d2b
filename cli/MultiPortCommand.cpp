#include "MultiPortCommand.h"

#include "BatchDisplay.h"
#include "BatchStatus.h"
#include "ChildProcess.h"
#include "ConsoleWrite.h"
#include "CliFiles.h"
#include "CommandLine.h"
#include "JsonEvents.h"
#include "OsPortSource.h"
#include "PortNaming.h"
#include "ProgramEnvironment.h"
#include "StopForwarding.h"
#include "TerminalPeople.h"
#include "UpdateCommand.h"
#include "UpdateRecord.h"
#include "UpdateRecordFileOs.h"
#include "WorkerChannel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

// --- the command line ---------------------------------------------------------

bool MultiPortWanted(const TCommandLine& parser) {
    return parser.Values("port").size() > 1 || parser.IsSet("ports") || parser.IsSet("all-ports");
}

namespace {
// Options the coordinator answers itself instead of handing them on.
const std::set<std::string> kOwnOptions = {"port", "ports", "all-ports", "port-map", "record", "worker", "yes"};

std::vector<std::string> PassOn(const TCommandLine& parser) {
    std::vector<std::string> args;
    std::set<std::string> done;
    for (const std::string& name : parser.OptionNames()) {
        if (kOwnOptions.count(name) || !done.insert(name).second) continue;
        const std::vector<std::string> values = parser.Values(name);
        if (values.empty()) args.push_back("--" + name);
        // "--name=value" keeps a value that begins with a dash a value.
        for (const std::string& v : values) args.push_back("--" + name + "=" + v);
    }
    return args;
}

// A device path becomes a COM name, as for a single --port: its own one when
// the port directory lists it, else the first number nobody uses.
std::string NameForPath(const TPortDirectory& dir, const std::string& path, const std::set<std::string>& taken) {
    for (const auto& e : dir.Entries())
        if (e.path == path) return e.comName;
    for (int n = 1; n <= 255; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (dir.PathOf(name).empty() && !taken.count(name)) return name;
    }
    return {};
}

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || (text[b] >= '\t' && text[b] <= '\r'))) ++b;
    while (e > b && (text[e - 1] == ' ' || (text[e - 1] >= '\t' && text[e - 1] <= '\r'))) --e;
    return text.substr(b, e - b);
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}
} // namespace

bool PlanMultiPort(const TCommandLine& parser, const std::string& recordPath, MultiPortOptions& plan,
                   std::string& error) {
    const bool all = parser.IsSet("all-ports");
    if (all && (parser.IsSet("port") || parser.IsSet("ports"))) {
        error = "--all-ports cannot be combined with --port or --ports";
        return false;
    }
    if (parser.IsSet("auto-check")) {
        error = "--auto-check looks for one reader/writer: it cannot be combined with several ports";
        return false;
    }
    if (!ReadPortMap(parser.Value("port-map"), plan.portMap, error)) return false;
    OsPortSource probe(plan.portMap);
    probe.Refresh();

    plan.namedPorts = !all;
    if (all) {
        TEnumCom list(probe);
        list.EnumComPorts();
        for (const auto& p : list.Ports) plan.ports.push_back(p.PortName);
    } else {
        std::vector<std::string> texts = parser.Values("port");
        for (const std::string& v : parser.Values("ports")) {
            // Every part between commas, empty ones too.
            for (size_t from = 0;;) {
                const size_t comma = v.find(',', from);
                texts.push_back(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        }
        std::set<std::string> names, paths, absent;
        for (std::string text : texts) {
            text = Trim(text);
            std::string name, path;
            // A port named by its adapter or a stable link is the port it is
            // now; one that is not there is its worker's to report (with the
            // list), as a port without a reader/writer is.
            const TNamedPort named = NamePortByAdapter(text, probe);
            if (named.outcome == TNamedPort::Refused) {
                error = named.message;
                return false;
            }
            if (named.outcome == TNamedPort::NotPresent) {
                if (!absent.insert(text).second) {
                    error = text + " is named twice";
                    return false;
                }
                plan.ports.push_back(text);
                continue;
            }
            if (named.outcome == TNamedPort::Found) {
                name = named.comName;
                path = named.path;
            } else if (!text.empty() && text.front() == '/') {
                path = text;
                name = NameForPath(probe.Directory(), path, names);
                if (probe.Directory().PathOf(name).empty()) plan.portMap.emplace_back(name, path);
            } else {
                const std::string upper = Upper(WithoutDevicePrefix(text));
                const int n = upper.size() > 3 ? IntegerOf(upper.substr(3)) : 0;
                if (upper.rfind("COM", 0) != 0 || n < 1 || n > 255 || upper != "COM" + std::to_string(n)) {
                    error = "--port must be COM1 to COM255, a device path or usb-serial=SERIAL: '" + text + "'";
                    return false;
                }
                name = upper;
                path = probe.Directory().PathOf(name);
            }
            if (name.empty()) {
                error = "no COM name is free for " + text;
                return false;
            }
            if (!names.insert(name).second || (!path.empty() && !paths.insert(path).second)) {
                error = text + " is named twice";
                return false;
            }
            // A device path stays the worker's port as given: its lines and
            // messages name it so, and the map gives it the same COM name.
            plan.ports.push_back((!text.empty() && text.front() == '/') || IsAdapterName(text) ? text : name);
        }
    }
    plan.passOn = PassOn(parser);
    plan.recordPath = recordPath;
    plan.waitForEnter = !parser.IsSet("yes");
    return true;
}

// --- the batch ----------------------------------------------------------------

namespace {
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class Batch {
  public:
    explicit Batch(const MultiPortOptions& o) : o_(o), block_(!o.json) {}
    int Run();

  private:
    struct Worker {
        size_t index = 0;
        std::string port;
        size_t child = 0;        // in children_
        std::string out, err;    // partial lines
        enum { Running, AtNotice, Done } state = Running;
        Clock::time_point begun; // when it was started
        double seconds = 0;
        // From its events.
        bool started = false, ended = false;
        std::string model, romBefore, romAfter, bitRate, image, imageCrc;
        std::string result, failCode, failedStep;
        std::string step;
        int gauge = -1, whole = -1; // the step's gauge, the whole update's percent
        int64_t msLeft = -1;
        // The step of the update under way, as the worker last reported it,
        // and the FailCode it sets should it fail.
        std::string updateStep;
        int32_t updateFailCode = 0;
        Clock::time_point startedAt;
        std::string noticeCaption, noticeLine1, noticeLine2;
        // How the process ended.
        bool crashed = false, notStarted = false;
        int exitCode = -1;
        bool jsonResult = false; // --json: it wrote its own result object
        bool erased = false;     // its update reached the erase: its old firmware is gone
    };

    void Start(Worker& w);
    void ReadOut(Worker& w, bool all);
    void ReadErr(Worker& w, bool all);
    void Take(const TChildGroup::Event& e);
    void Event(Worker& w, const std::vector<std::string>& f);
    void Finished(Worker& w);
    void CheckNotice();
    std::string RecordLostRun(Worker& w);
    void ForwardStops();
    void ShowProgress(Worker& w);
    std::string ResultText(const Worker& w) const;
    bool Ng(const Worker& w) const;
    bool NotFound(const Worker& w) const;
    bool Stopped(const Worker& w) const;
    TPortEnd End(const Worker& w) const;
    void Out(const std::string& line);
    void Err(const std::string& line);
    void Json(const std::string& line);
    int Summarise();

    const MultiPortOptions& o_;
    std::vector<std::unique_ptr<Worker>> workers_;
    ProgressBlock block_;
    TChildGroup children_;
    size_t done_ = 0;
    std::optional<TStopForwarder> stops_;
};

std::string Prefixed(const std::string& port, std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text.empty() ? "[" + port + "]" : "[" + port + "] " + text;
}

// Reply texts are padded to their fixed length.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string JoinMap(const std::vector<std::pair<std::string, std::string>>& map) {
    std::string text;
    for (const auto& [name, path] : map) text += (text.empty() ? "" : ",") + name + "=" + path;
    return text;
}

// A line of the log or the summary: with --json standard output is the
// objects' alone, and the person's lines go to standard error.
void Batch::Out(const std::string& line) {
    if (o_.json) return Err(line);
    const std::string text = line + "\n";
    ConsoleWrite(stdout, text); // whole lines, one write each
}

void Batch::Json(const std::string& line) {
    ConsoleWrite(stdout, line); // whole objects, one write each
}

void Batch::Err(const std::string& line) {
    ConsoleFlushOut();
    ConsoleWrite(stderr, line + "\n");
}

void Batch::Start(Worker& w) {
    std::vector<std::string> args = o_.passOn;
    for (const std::string& a : {std::string("--worker"), std::string("--port"), w.port, std::string("--record"),
                                 o_.recordPath})
        args.push_back(a);
    if (!o_.portMap.empty()) {
        args.push_back("--port-map");
        args.push_back(JoinMap(o_.portMap));
    }
    w.begun = Clock::now();
    w.step = "...";
    ShowProgress(w);
    std::string error;
    w.child = children_.Start(o_.executable, args, error);
    if (!error.empty()) Err("[" + w.port + "] zk4update-cli: the worker could not be started: " + error);
}

void Batch::ReadOut(Worker& w, bool all) {
    // With --json a worker's standard output holds its objects: each goes on
    // whole with the worker's port in it (anything else as a line of its log).
    auto take = [&](const std::string& line) {
        std::string object;
        bool result = false;
        if (o_.json && JsonLineForPort(line, w.port, object, result)) {
            w.jsonResult = w.jsonResult || result;
            Json(object);
        } else {
            Out(Prefixed(w.port, line));
        }
    };
    for (size_t nl; (nl = w.out.find('\n')) != std::string::npos;) {
        take(w.out.substr(0, nl));
        w.out.erase(0, nl + 1);
    }
    if (all && !w.out.empty()) {
        take(w.out);
        w.out.clear();
    }
}

void Batch::ReadErr(Worker& w, bool all) {
    auto take = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        if (WorkerEvent::Decode(line, fields))
            Event(w, fields);
        else
            Err(Prefixed(w.port, line));
    };
    for (size_t nl; (nl = w.err.find('\n')) != std::string::npos;) {
        const std::string line = w.err.substr(0, nl);
        w.err.erase(0, nl + 1);
        take(line);
    }
    if (all && !w.err.empty()) {
        const std::string rest = std::move(w.err);
        w.err.clear();
        take(rest);
    }
}

void Batch::Take(const TChildGroup::Event& e) {
    Worker* found = nullptr;
    for (auto& w : workers_)
        if (w->child == e.index) found = w.get();
    if (!found) return;
    Worker& w = *found;
    switch (e.kind) {
    case TChildGroup::Event::Output:
        w.out += e.data;
        ReadOut(w, false);
        break;
    case TChildGroup::Event::Error:
        w.err += e.data;
        ReadErr(w, false);
        break;
    case TChildGroup::Event::Ended:
        w.notStarted = !e.started;
        w.crashed = e.crashed;
        w.exitCode = e.exitCode;
        Finished(w);
        break;
    }
}

void Batch::Event(Worker& w, const std::vector<std::string>& f) {
    auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string& kind = f.front();
    if (kind == WorkerEvent::Progress) {
        w.step = at(1);
        w.gauge = f.size() > 2 ? std::atoi(at(2).c_str()) : -1;
        w.whole = f.size() > 3 ? std::atoi(at(3).c_str()) : -1;
        w.msLeft = f.size() > 4 ? std::atoll(at(4).c_str()) : -1;
        ShowProgress(w);
    } else if (kind == WorkerEvent::Started) {
        w.started = true;
        w.startedAt = Clock::now();
        w.model = Trimmed(at(2));
        w.romBefore = Trimmed(at(3));
        w.bitRate = at(4);
        w.image = at(5);
        w.imageCrc = at(6);
    } else if (kind == WorkerEvent::Ended) {
        w.ended = true;
        w.result = at(1);
        w.failCode = at(2);
        w.failedStep = at(3);
        w.romAfter = Trimmed(at(4));
    } else if (kind == WorkerEvent::Step) {
        w.updateStep = at(1);
        // The step is told just before its first command leaves.
        if (w.updateStep == "イレース") w.erased = true;
        w.updateFailCode = int32_t(std::atoi(at(2).c_str()));
    } else if (kind == WorkerEvent::Notice) {
        w.noticeCaption = at(1);
        w.noticeLine1 = at(2);
        w.noticeLine2 = at(3);
        w.state = Worker::AtNotice;
        CheckNotice();
    }
}

// The notice waits until every update still running has reached it, so that
// the person power-cycles the reader/writers once; readers that ended before
// hold nobody up.
void Batch::CheckNotice() {
    std::vector<Worker*> waiting;
    for (auto& w : workers_) {
        if (w->state == Worker::Running && !o_.waitForEnter) continue;
        if (w->state == Worker::Running) return;
        if (w->state == Worker::AtNotice) waiting.push_back(w.get());
    }
    if (waiting.empty()) return;
    std::string ports;
    for (Worker* w : waiting) ports += (ports.empty() ? "" : ", ") + w->port;
    const Worker& first = *waiting.front();
    block_.Hide(); // away while the prompt waits for Enter
    Err("[" + first.noticeCaption + ": " + ports + "] " + first.noticeLine1);
    Err(first.noticeLine2);
    // Enter, or the end of standard input; requests meanwhile are passed on
    // (the workers at the notice answer them).
    if (o_.waitForEnter) WaitForInputLine([this] { ForwardStops(); });
    for (Worker* w : waiting) {
        w->state = Worker::Running;
        children_.WriteInput(w->child, "\n");
    }
}

void Batch::ShowProgress(Worker& w) {
    TLiveProgress p;
    p.step = w.step;
    if (w.state != Worker::Done) {
        p.stepPercent = w.gauge;
        p.wholePercent = w.whole;
        p.msLeft = w.msLeft;
    }
    block_.Set(w.index, PortLiveLine(w.port, p));
}

void Batch::Finished(Worker& w) {
    if (w.state == Worker::Done) return;
    if (!w.notStarted) {
        ReadOut(w, true);
        ReadErr(w, true);
    }
    w.state = Worker::Done;
    w.seconds = double(MsSince(w.begun)) / 1000.0;
    const std::string recordError = w.started && !w.ended ? RecordLostRun(w) : std::string();
    if (o_.json && !w.jsonResult) {
        // Its result as the coordinator saw it end.
        const char* reason = w.notStarted ? RunEndReason::WorkerNotStarted
                             : w.crashed  ? RunEndReason::WorkerCrashed
                                          : RunEndReason::WorkerEnded;
        Json(JsonLostWorkerLine(w.port, reason, w.crashed || w.notStarted ? -1 : w.exitCode, w.updateStep,
                                std::chrono::system_clock::now(), w.started && !w.ended ? o_.recordPath : "",
                                recordError));
        w.jsonResult = true;
    }
    w.step = ResultText(w);
    ShowProgress(w);
    ++done_;
    CheckNotice();
}

// A worker that died in the middle of an update could not write its row.
// Returns why the row could not be written (empty: it was).
std::string Batch::RecordLostRun(Worker& w) {
    TUpdateRecord r;
    r.finishedAt = RecordTimestampNow();
    r.program = o_.program;
    r.version = o_.version;
    r.port = w.port;
    r.bitRate = std::atoi(w.bitRate.c_str());
    r.model = w.model;
    r.romBefore = w.romBefore;
    r.image = w.image;
    r.imageCrc = uint16_t(std::strtoul(w.imageCrc.c_str(), nullptr, 16));
    r.ok = false;
    // The step it died in, as a failure there would be recorded, and how.
    const std::string how = w.crashed ? "worker crashed" : "worker ended (exit " + std::to_string(w.exitCode) + ")";
    r.failCode = w.updateFailCode;
    r.failedStep = w.updateStep.empty() ? how : w.updateStep + " (" + how + ")";
    r.durationMs = uint32_t(MsSince(w.startedAt));
    std::string error;
    if (!AppendRecordRow(o_.recordPath, r, error)) {
        if (error.empty()) error = "unknown error";
        Out(Prefixed(w.port, RecordMissingLine(o_.recordPath, error)));
    }
    return error;
}

// Every request this process heard goes to every worker still running, once.
void Batch::ForwardStops() {
    if (!stops_) return;
    const std::string lines = stops_->Pending();
    if (lines.empty()) return;
    for (auto& w : workers_)
        if (w->state != Worker::Done) children_.WriteInput(w->child, lines);
}

std::string Batch::ResultText(const Worker& w) const {
    if (w.ended && !Ng(w)) return w.result; // "OK", or "same": the image was there already
    if (w.ended) return w.failedStep.empty() ? "NG" : "NG (" + w.failedStep + ")";
    if (w.notStarted) return "NG (worker not started)";
    if (w.crashed) return "NG (worker crashed)";
    if (!w.started && w.exitCode == ExitPortInUse) return "NG (in use by another update)";
    if (!w.started && w.exitCode == ExitPortLockFailed) return "NG (port lock unavailable)";
    if (!w.started && (w.exitCode == ExitInterrupted || w.exitCode == ExitTerminated)) return "NG (interrupted)";
    if (!w.started && w.exitCode == 2) return o_.namedPorts ? "NG (not found)" : "not found";
    return "NG (exit " + std::to_string(w.exitCode) + ")";
}

// A worker that died (killed by a signal, crashed) or never started is NG
// whatever its exit code reads: a signal number is no "not found".
bool Batch::Ng(const Worker& w) const {
    if (w.ended) return w.result != "OK" && w.result != "same";
    if (w.crashed || w.notStarted) return true;
    return o_.namedPorts || w.started || w.exitCode != ExitNoReaderWriter;
}

bool Batch::NotFound(const Worker& w) const {
    return !w.started && !w.crashed && !w.notStarted && w.exitCode == ExitNoReaderWriter;
}

// Stopped by a request before its erase: it put the reader/writer back and
// exited as a shell reports the signal.
bool Batch::Stopped(const Worker& w) const {
    return !w.crashed && !w.notStarted && (w.exitCode == ExitInterrupted || w.exitCode == ExitTerminated);
}

// How a port ended, for the exit status. A named port with nothing on it is
// an NG of its own, unless nothing was found anywhere.
TPortEnd Batch::End(const Worker& w) const {
    if (Stopped(w)) return w.exitCode == ExitTerminated ? TPortEnd::Terminated : TPortEnd::Interrupted;
    if (NotFound(w)) {
        const bool noneFound =
            std::all_of(workers_.begin(), workers_.end(), [this](const auto& o) { return NotFound(*o); });
        if (!o_.namedPorts || noneFound) return TPortEnd::NotFound;
    }
    return Ng(w) ? TPortEnd::Failed : TPortEnd::Ok;
}

int Batch::Summarise() {
    std::vector<BatchRow> rows;
    std::vector<TJsonBatchRow> jsonRows;
    std::vector<TPortEnd> ends;
    std::set<int> codes;
    for (const auto& w : workers_) {
        rows.push_back({w->port, w->model, w->romBefore, w->romAfter, ResultText(*w), w->seconds});
        const std::string result = w->ended ? w->result : NotFound(*w) ? "not_found" : "NG";
        jsonRows.push_back({w->port, w->model, w->romBefore, w->romAfter, result,
                            w->ended ? w->failedStep : w->started ? w->updateStep : "", w->seconds, w->erased});
        ends.push_back(End(*w));
        codes.insert(w->crashed || w->notStarted ? -1 : w->exitCode);
    }
    block_.Hide();
    Out("");
    for (const auto& line : SummaryTable(rows)) Out(line);
    const int status = [&] {
        // The same refusal from every worker before any update (a missing
        // image file, say) is the batch's own.
        bool anyStarted = false;
        for (const auto& w : workers_) anyStarted = anyStarted || w->started;
        if (!anyStarted && codes.size() == 1 && *codes.begin() > 2 && *codes.begin() != ExitInterrupted &&
            *codes.begin() != ExitTerminated)
            return *codes.begin();
        return BatchExitStatus(ends);
    }();
    if (o_.json) Json(JsonSummaryLine(jsonRows, status, std::chrono::system_clock::now()));
    return status;
}

int Batch::Run() {
    if (o_.ports.empty()) {
        Err("zk4update-cli: no port to look at");
        if (o_.json) Json(JsonSummaryLine({}, ExitNoReaderWriter, std::chrono::system_clock::now()));
        return ExitNoReaderWriter;
    }
    block_.Resize(o_.ports.size());
    for (size_t i = 0; i < o_.ports.size(); ++i) {
        auto w = std::make_unique<Worker>();
        w->index = i;
        w->port = o_.ports[i];
        workers_.push_back(std::move(w));
    }
    // Every request reaches every worker (one that came before them too).
    if (o_.stops) stops_.emplace(*o_.stops);
    for (auto& w : workers_) Start(*w);
    // The progress block is drawn anew five times a second.
    auto drawn = Clock::now();
    while (done_ < workers_.size() && children_.Running()) {
        ForwardStops();
        for (const auto& e : children_.Wait(200)) Take(e);
        if (block_.Active() && MsSince(drawn) >= 200) {
            block_.Draw();
            drawn = Clock::now();
        }
    }
    return Summarise();
}
} // namespace

int RunMultiPort(const MultiPortOptions& options) { return Batch(options).Run(); }
