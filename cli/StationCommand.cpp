/*
 * Starts one worker process per port and runs a single loop until no child is left. Child output
 * goes through Take to Lines, which cuts it into lines; those on standard error that decode as
 * worker events go to Event, and the rest is passed on under the port's name. Event updates the
 * worker's view, totals and place in the notice queue, which Draw, Summarise and Notices then
 * read. Everything written hides the live block first, and the next Draw brings it back. Only the
 * Enter count is shared with another thread.
 */
#include "StationCommand.h"

#include "BatchDisplay.h"
#include "ChildProcess.h"
#include "ConsoleWrite.h"
#include "JsonEvents.h"
#include "StationBoard.h"
#include "StationEvents.h"
#include "StationJson.h"
#include "StopForwarding.h"
#include "StopRule.h"
#include "TerminalSize.h"
#include "UpdateCommand.h"
#include "UpdateRecord.h"
#include "UpdateRecordFileOs.h"
#include "WorkerChannel.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Gives the form the worker's --port-map argument takes: the pairs (A, x) and (B, y) become
// "A=x,B=y".
std::string JoinMap(const std::vector<std::pair<std::string, std::string>>& map) {
    std::string text;
    for (const auto& [name, path] : map) text += (text.empty() ? "" : ",") + name + "=" + path;
    return text;
}

// Takes the text by value so that the '\r' of a CRLF line can be cut off. An empty line gives the
// bare "[port]" with no trailing space.
std::string Prefixed(const std::string& port, std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text.empty() ? "[" + port + "]" : "[" + port + "] " + text;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// The live block below the log, on a terminal only.
class TBlockDisplay : public IStationDisplay {
  public:
    void Show(const std::vector<std::string>& lines) override {
        block_.Resize(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) block_.Set(i, lines[i]);
        block_.Draw();
    }
    void Hide() override { block_.Hide(); }
    size_t Rows() override {
        const int rows = TerminalRows();
        // One row of the terminal is kept free, so 24 rows give 23. A height of 2 or less gives 0,
        // which StationBoardLines takes as no limit.
        return rows > 2 ? size_t(rows - 1) : 0;
    }
    bool Active() const { return block_.Active(); }

  private:
    ProgressBlock block_;
};

// Lines typed at the coordinator's terminal: each Enter answers one
// station's power-cycle notice.
class TEnterKeys {
  public:
    void Start() {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) count_.fetch_add(1);
            ended_ = true;
        }).detach();
    }
    uint32_t Count() const { return count_.load(); }
    bool Ended() const { return ended_.load(); }

  private:
    // Both are atomic because the reading thread writes them while the coordinator's loop reads
    // them.
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> ended_{false};
};

// The coordinator's state for one shift. Everything but the key counter is touched by the thread
// in Run alone, so the members need no lock.
class Shift {
  public:
    // Only references to the options are kept, so they must outlive the Shift; m_ is the ports
    // part of the same object.
    explicit Shift(const StationOptions& o) : o_(o), m_(o.ports) {}
    int Run();

  private:
    struct Worker {
        size_t child = 0;
        TStationView view;
        TStationTotals totals;
        // Output read so far that has no newline yet; Lines takes complete lines out of it.
        std::string out, err;
        // `updating` holds from a unit's arrival to its result, so a worker that ends with it set
        // has lost a unit.
        bool done = false, updating = false;
        int exitCode = 0;
        bool crashed = false;
        std::string notice1, notice2, caption;
        // The unit under way, from its update's events: for its row should
        // the worker die before writing it.
        std::vector<std::string> started;
        std::string step;
        int32_t stepFailCode = 0;
        Clock::time_point startedAt;
    };
    void RecordLostUnit(Worker& w);
    void Start(Worker& w);
    void Take(const TChildGroup::Event& e);
    void Lines(Worker& w, std::string& buffer, bool all, bool isErr);
    void Event(Worker& w, const std::vector<std::string>& f);
    void Notices();
    void Out(const std::string& line);
    void Err(const std::string& line);
    void Json(const std::string& line);
    void Draw();
    int Summarise();

    const StationOptions& o_;
    const MultiPortOptions& m_;
    std::vector<std::unique_ptr<Worker>> workers_;
    TChildGroup children_;
    TBlockDisplay display_;
    TEnterKeys keys_;
    // How many of the Enters counted by keys_ have already answered a notice; it never passes that
    // count.
    uint32_t enterUsed_ = 0;
    // Workers waiting for the go, oldest first. The plain pointers stay valid because workers_
    // owns each Worker through a unique_ptr.
    std::deque<Worker*> atNotice_;
    // Whether the front worker's notice has been printed; it must go back to false whenever the
    // front changes.
    bool noticeShown_ = false;
};

void Shift::Out(const std::string& line) {
    // With --json standard output carries JSON objects only, so readable text moves to standard
    // error.
    if (m_.json) return Err(line);
    display_.Hide();
    ConsoleWrite(stdout, line + "\n");
}

void Shift::Err(const std::string& line) {
    display_.Hide();
    // Standard output is flushed first so that lines of the two streams appear in the order they
    // were written.
    ConsoleFlushOut();
    ConsoleWrite(stderr, line + "\n");
}

void Shift::Json(const std::string& line) {
    display_.Hide();
    // Unlike Out and Err, this adds no newline: the text is written exactly as given.
    ConsoleWrite(stdout, line);
}

void Shift::Start(Worker& w) {
    std::vector<std::string> args = m_.passOn;
    for (const std::string& a : {std::string("--worker"), std::string("--port"), w.view.port, std::string("--record"),
                                 m_.recordPath})
        args.push_back(a);
    // When nobody is to press Enter, the worker is told so by --yes.
    if (!m_.waitForEnter) args.push_back("--yes");
    if (!m_.portMap.empty()) {
        args.push_back("--port-map");
        args.push_back(JoinMap(m_.portMap));
    }
    std::string error;
    // The index is how Take finds the worker an event belongs to. A failed start is reported here
    // and does not keep the other stations from starting.
    w.child = children_.Start(m_.executable, args, error);
    if (!error.empty()) Err("[" + w.view.port + "] zk4update-cli: the station could not be started: " + error);
}

// Takes every complete line out of `buffer` and leaves an unfinished tail for the next call. With
// `all` set, at the end of the stream, the tail counts as a line too.
void Shift::Lines(Worker& w, std::string& buffer, bool all, bool isErr) {
    auto take = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        // Events are looked for on standard error alone, so a line on standard output can't change
        // a station's state.
        if (isErr && WorkerEvent::Decode(line, fields)) return Event(w, fields);
        std::string object;
        bool result = false;
        // A JSON object from the worker goes out as an object; a line that is none falls through
        // and is printed with the port's prefix.
        if (!isErr && m_.json && JsonLineForPort(line, w.view.port, object, result)) return Json(object);
        isErr ? Err(Prefixed(w.view.port, line)) : Out(Prefixed(w.view.port, line));
    };
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        take(line);
    }
    if (all && !buffer.empty()) {
        const std::string rest = std::move(buffer);
        // A moved-from string has no specified content, so it is cleared explicitly.
        buffer.clear();
        take(rest);
    }
}

// Applies one child event to the worker with that index; an event that matches no worker is
// dropped.
void Shift::Take(const TChildGroup::Event& e) {
    for (auto& p : workers_) {
        Worker& w = *p;
        if (w.child != e.index) continue;
        if (e.kind == TChildGroup::Event::Output) {
            w.out += e.data;
            Lines(w, w.out, false, false);
        } else if (e.kind == TChildGroup::Event::Error) {
            w.err += e.data;
            Lines(w, w.err, false, true);
        } else {
            // Both tails are handled before `updating` is looked at: a last event without its
            // newline may be the very result that clears it.
            Lines(w, w.out, true, false);
            Lines(w, w.err, true, true);
            w.done = true;
            // A worker that never started counts as crashed, so Summarise ends the shift with the
            // NG status.
            w.crashed = e.crashed || !e.started;
            w.exitCode = e.exitCode;
            // `started` is empty once the worker has reported its row as written. A death between
            // that report and the unit's result is still counted as NG here, but adds no second
            // row.
            if (w.updating) {
                // It died in the middle of a unit: that unit is NG.
                if (!w.started.empty()) RecordLostUnit(w);
                ++w.totals.ng;
                ++w.view.ng;
                w.view.last = "NG (station ended)";
                w.view.lastNg = true;
                Err("[" + w.view.port + "] unit " + std::to_string(w.view.unit) + ": NG (the station ended during its update)");
            }
            w.view.state = TStationView::State::Ended;
            for (auto it = atNotice_.begin(); it != atNotice_.end(); ++it)
                if (*it == &w) {
                    // If the dead worker's notice was the one on screen, the next station's has to
                    // be printed in its place.
                    if (it == atNotice_.begin()) noticeShown_ = false;
                    atNotice_.erase(it);
                    break;
                }
        }
        return;
    }
}

// Updates one worker from a decoded event; `f` must hold at least the kind. Missing fields read as
// empty strings and so as 0 where a number is wanted, and an unknown kind changes nothing.
void Shift::Event(Worker& w, const std::vector<std::string>& f) {
    auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string& kind = f.front();
    TStationView& v = w.view;
    using S = TStationView::State;
    if (kind == StationEvent::Waiting) {
        v.unit = std::atoi(at(1).c_str());
        // Any state but the two named ones, "probing" included, shows as plain waiting.
        v.state = at(2) == "no_port" ? S::NoPort : at(2) == "in_use" ? S::InUse : S::Waiting;
    } else if (kind == StationEvent::Arrived) {
        v.unit = std::atoi(at(1).c_str());
        v.state = S::Updating;
        // Stands in until the first progress event names a step.
        v.step = "...";
        v.gauge = 0;
        w.updating = true;
        std::string rom = at(3);
        while (!rom.empty() && (rom.back() == ' ' || rom.back() == '\0')) rom.pop_back();
        Out("[" + v.port + "] unit " + at(1) + " arrived (" + rom + ", " + at(2) + " bit/s)");
    } else if (kind == StationEvent::UnitEnd) {
        w.updating = false;
        const std::string result = at(2);
        // The worker sends milliseconds: 12340 becomes 12.34 and is printed as "12.3 s".
        const double seconds = std::atof(at(4).c_str()) / 1000.0;
        const int unit = std::atoi(at(1).c_str());
        // A result that is not OK, same or stopped counts as NG. The view's counts are then copied
        // from the totals, which keeps the board and the final table equal.
        int& count = result == "OK" ? w.totals.ok : result == "same" ? w.totals.same : result == "stopped" ? w.totals.stopped : w.totals.ng;
        ++count;
        v.ok = w.totals.ok;
        v.ng = w.totals.ng;
        v.same = w.totals.same;
        v.stopped = w.totals.stopped;
        // A stopped unit adds no time, so it can't distort the mean or become the slowest. On
        // equal times the earlier unit stays the slowest.
        if (result != "stopped") {
            w.totals.seconds += seconds;
            if (seconds > w.totals.slowestSeconds) {
                w.totals.slowestSeconds = seconds;
                w.totals.slowestUnit = unit;
            }
        }
        v.lastNg = result == "NG";
        v.last = result == "NG" && !at(3).empty() ? "NG (" + at(3) + ")" : result;
        v.state = S::Present;
        Out("[" + v.port + "] unit " + at(1) + ": " + v.last + " (" + Seconds(seconds) + ")");
    } else if (kind == StationEvent::Present) {
        v.state = S::Present;
    } else if (kind == StationEvent::Left) {
        Out("[" + v.port + "] unit " + at(1) + " left (" + at(2) + ")");
        v.state = S::Waiting;
        // The board already shows the number of the unit to come: after unit 3 has left, it waits
        // for unit 4.
        v.unit = std::atoi(at(1).c_str()) + 1;
    } else if (kind == WorkerEvent::Started) {
        // The whole event is kept because RecordLostUnit reads the model, ROM version, bit rate
        // and image from its fields.
        w.started = f;
        w.startedAt = Clock::now();
    } else if (kind == WorkerEvent::Ended) {
        w.started.clear(); // its row is written
    } else if (kind == WorkerEvent::Step) {
        w.step = at(1);
        w.stepFailCode = int32_t(std::atoi(at(2).c_str()));
    } else if (kind == WorkerEvent::Progress) {
        v.step = at(1);
        v.gauge = std::atoi(at(2).c_str());
    } else if (kind == WorkerEvent::Notice) {
        w.caption = at(1);
        w.notice1 = at(2);
        w.notice2 = at(3);
        atNotice_.push_back(&w);
    }
}

// A worker that died in the middle of an update could not write its row.
void Shift::RecordLostUnit(Worker& w) {
    // A field the event did not carry gives an empty cell or 0 instead of a read past the end.
    auto at = [&](size_t i) { return i < w.started.size() ? w.started[i] : std::string(); };
    auto trimmed = [](std::string t) {
        while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
        return t;
    };
    TUpdateRecord r;
    r.finishedAt = RecordTimestampNow();
    r.program = m_.program;
    r.version = m_.version;
    r.port = w.view.port;
    r.bitRate = std::atoi(at(4).c_str());
    r.model = trimmed(at(2));
    r.romBefore = trimmed(at(3));
    r.image = at(5);
    // The CRC arrives as hexadecimal text: "1A2B" becomes 6699.
    r.imageCrc = uint16_t(std::strtoul(at(6).c_str(), nullptr, 16));
    r.ok = false;
    r.failCode = w.stepFailCode;
    // With "Erase" as the step the cell reads "Erase (station ended)"; with none it reads "station
    // ended".
    r.failedStep = w.step.empty() ? "station ended" : w.step + " (station ended)";
    // Measured on the steady clock, so a change of the system time doesn't alter it. It runs until
    // the worker's end is handled here.
    r.durationMs = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - w.startedAt).count());
    std::string error;
    if (!AppendRecordRow(m_.recordPath, r, error)) Err("zk4update-cli: the update record could not be written: " + error);
}

// One station's notice at a time, each answered by its own Enter.
void Shift::Notices() {
    // Called on every pass of Run's loop and never blocks: it prints the front notice once, then
    // looks whether an answer has come.
    if (atNotice_.empty()) return;
    Worker& w = *atNotice_.front();
    if (!noticeShown_) {
        Err("[" + w.caption + ": " + w.view.port + "] " + w.notice1);
        Err(w.notice2);
        noticeShown_ = true;
    }
    // One notice at most is answered per call: with two Enters and enterUsed_ at 0, this pass
    // answers the first station and a later pass the next. Once standard input has ended no Enter
    // can come, so the remaining notices are answered without one.
    if (keys_.Count() > enterUsed_ || keys_.Ended()) {
        if (keys_.Count() > enterUsed_) ++enterUsed_;
        children_.WriteInput(w.child, "\n"); // the go
        atNotice_.pop_front();
        noticeShown_ = false;
    }
}

void Shift::Draw() {
    if (!display_.Active()) return;
    std::vector<TStationView> views;
    // The views are copied afresh for each drawing, as StationBoardLines takes a plain list.
    for (const auto& w : workers_) views.push_back(w->view);
    display_.Show(StationBoardLines(views, display_.Rows()));
}

// Prints the table, writes the shift object under --json and works out the exit status. Run calls
// it after the last child has ended, so the totals no longer change.
int Shift::Summarise() {
    display_.Hide();
    std::vector<TStationTotals> all;
    bool anyNg = false;
    int setupFault = 0;
    for (const auto& w : workers_) {
        all.push_back(w->totals);
        // The totals gather no port of their own while the shift runs; the view has it.
        all.back().port = w->view.port;
        anyNg = anyNg || w->totals.ng > 0;
        if (w->crashed) anyNg = true;
        else if (w->exitCode != 0 && w->exitCode != ExitInterrupted && w->exitCode != ExitTerminated)
            setupFault = setupFault ? setupFault : w->exitCode;
    }
    // The table: a row per station and the shift's.
    TStationTotals sum;
    sum.port = "all";
    for (const auto& s : all) {
        sum.ok += s.ok;
        sum.ng += s.ng;
        sum.same += s.same;
        sum.stopped += s.stopped;
        sum.seconds += s.seconds;
        if (s.slowestSeconds > sum.slowestSeconds) {
            sum.slowestSeconds = s.slowestSeconds;
            sum.slowestUnit = s.slowestUnit;
        }
    }
    std::vector<std::vector<std::string>> cells = {{"station", "units", "OK", "NG", "same", "stopped", "mean", "slowest"}};
    auto row = [&](const TStationTotals& s, const std::string& slowestPort) {
        // Stopped units added no seconds and are left out of the divisor: 30 s over 3 OK units and
        // 1 stopped gives a mean of 10.0 s.
        const int timed = s.ok + s.ng + s.same;
        cells.push_back({s.port, std::to_string(s.Units()), std::to_string(s.ok), std::to_string(s.ng),
                         std::to_string(s.same), std::to_string(s.stopped), timed ? Seconds(s.seconds / timed) : "-",
                         s.slowestUnit ? Seconds(s.slowestSeconds) + " (" + slowestPort + "unit " +
                                             std::to_string(s.slowestUnit) + ")"
                                       : "-"});
    };
    std::string slowestPort;
    for (const auto& s : all) {
        row(s, "");
        if (s.slowestUnit && s.slowestSeconds >= sum.slowestSeconds) slowestPort = s.port + " ";
    }
    // With a single station the row for all would only repeat it.
    if (all.size() > 1) row(sum, slowestPort);
    std::vector<size_t> width(cells[0].size(), 0);
    for (const auto& r : cells)
        for (size_t i = 0; i < r.size(); ++i) width[i] = std::max(width[i], r[i].size());
    Out("");
    Out("shift totals:");
    for (const auto& r : cells) {
        std::string line;
        // Each cell is filled to its column's width plus two spaces: "12" under "units" gets five.
        for (size_t i = 0; i < r.size(); ++i) line += r[i] + std::string(width[i] - r[i].size() + 2, ' ');
        while (!line.empty() && line.back() == ' ') line.pop_back();
        Out(line);
    }
    // An NG unit or a crash outranks a set-up fault, so a shift with both returns ExitNg.
    const int status = anyNg ? ExitNg : setupFault ? setupFault : ExitOk;
    // Only the stations' totals are passed on, without `sum`, because JsonShiftLine adds them up
    // itself.
    if (m_.json) Json(JsonShiftLine(all, status, std::chrono::system_clock::now()));
    return status;
}

// Each pass handles child events first, then stop requests, notices and drawing, so a worker found
// dead is out of the notice queue before Notices looks at it.
int Shift::Run() {
    if (m_.ports.empty()) {
        Err("zk4update-cli: no port to look at");
        return ExitNoReaderWriter;
    }
    for (const std::string& port : m_.ports) {
        auto w = std::make_unique<Worker>();
        w->view.port = port;
        workers_.push_back(std::move(w));
    }
    for (auto& w : workers_) Start(*w);
    // Standard input is read only when an Enter can be wanted; with a power-cycle command it is
    // left alone.
    if (m_.waitForEnter && !o_.noticeByCommand) keys_.Start();
    std::unique_ptr<TStopForwarder> stops;
    if (o_.requests) stops = std::make_unique<TStopForwarder>(*o_.requests);
    auto drawn = Clock::now();
    while (children_.Running()) {
        for (const auto& e : children_.Wait(200)) Take(e);
        // Ctrl+C and SIGTERM reach the coordinator alone: every station hears them.
        if (stops)
            if (const std::string lines = stops->Pending(); !lines.empty())
                for (auto& w : workers_)
                    if (!w->done) children_.WriteInput(w->child, lines);
        Notices();
        // Redraws at most five times a second, however fast the events come.
        if (Clock::now() - drawn >= std::chrono::milliseconds(200)) {
            Draw();
            drawn = Clock::now();
        }
    }
    return Summarise();
}
} // namespace

int RunStations(const StationOptions& options) { return Shift(options).Run(); }
