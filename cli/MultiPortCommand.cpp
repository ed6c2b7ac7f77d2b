#include "MultiPortCommand.h"

#include "BatchDisplay.h"
#include "ConsoleWrite.h"
#include "QtPortSource.h"
#include "UpdateCommand.h"
#include "UpdateRecord.h"
#include "UpdateRecordFile.h"
#include "WorkerChannel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

// --- the command line ---------------------------------------------------------

bool MultiPortWanted(const QCommandLineParser& parser) {
    return parser.values(QStringLiteral("port")).size() > 1 || parser.isSet(QStringLiteral("ports")) ||
           parser.isSet(QStringLiteral("all-ports"));
}

namespace {
// Options the coordinator answers itself instead of handing them on.
const std::set<QString> kOwnOptions = {
    QStringLiteral("port"),   QStringLiteral("ports"),  QStringLiteral("all-ports"), QStringLiteral("port-map"),
    QStringLiteral("record"), QStringLiteral("worker"), QStringLiteral("yes")};

QStringList PassOn(const QCommandLineParser& parser) {
    QStringList args;
    std::set<QString> done;
    for (const QString& name : parser.optionNames()) {
        if (kOwnOptions.count(name) || !done.insert(name).second) continue;
        const QStringList values = parser.values(name);
        if (values.isEmpty()) args << QStringLiteral("--") + name;
        // "--name=value" keeps a value that begins with a dash a value.
        for (const QString& v : values) args << QStringLiteral("--%1=%2").arg(name, v);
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
} // namespace

bool PlanMultiPort(const QCommandLineParser& parser, const QString& recordPath, MultiPortOptions& plan,
                   QString& error) {
    const bool all = parser.isSet(QStringLiteral("all-ports"));
    if (all && (parser.isSet(QStringLiteral("port")) || parser.isSet(QStringLiteral("ports")))) {
        error = QStringLiteral("--all-ports cannot be combined with --port or --ports");
        return false;
    }
    if (parser.isSet(QStringLiteral("auto-check"))) {
        error = QStringLiteral("--auto-check looks for one reader/writer: it cannot be combined with several ports");
        return false;
    }
    if (!ReadPortMap(parser.value(QStringLiteral("port-map")), plan.portMap, error)) return false;
    QtPortSource probe(plan.portMap);
    probe.Refresh();

    plan.namedPorts = !all;
    if (all) {
        TEnumCom list(probe);
        list.EnumComPorts();
        for (const auto& p : list.Ports) plan.ports.push_back(p.PortName);
    } else {
        QStringList texts = parser.values(QStringLiteral("port"));
        for (const QString& v : parser.values(QStringLiteral("ports"))) texts << v.split(QLatin1Char(','));
        std::set<std::string> names, paths;
        for (QString text : texts) {
            text = text.trimmed();
            std::string name, path;
            if (text.startsWith(QLatin1Char('/'))) {
                path = text.toStdString();
                name = NameForPath(probe.Directory(), path, names);
                if (probe.Directory().PathOf(name).empty()) plan.portMap.emplace_back(name, path);
            } else {
                const QString upper = text.toUpper();
                const int n = upper.mid(3).toInt();
                if (!upper.startsWith(QLatin1String("COM")) || n < 1 || n > 255 ||
                    upper != QStringLiteral("COM%1").arg(n)) {
                    error = QStringLiteral("--port must be COM1 to COM255 or a device path: '%1'").arg(text);
                    return false;
                }
                name = upper.toStdString();
                path = probe.Directory().PathOf(name);
            }
            if (name.empty()) {
                error = QStringLiteral("no COM name is free for %1").arg(text);
                return false;
            }
            if (!names.insert(name).second || (!path.empty() && !paths.insert(path).second)) {
                error = QStringLiteral("%1 is named twice").arg(text);
                return false;
            }
            // A device path stays the worker's port as given: its lines and
            // messages name it so, and the map gives it the same COM name.
            plan.ports.push_back(text.startsWith(QLatin1Char('/')) ? text.toStdString() : name);
        }
    }
    plan.passOn = PassOn(parser);
    plan.recordPath = recordPath;
    plan.waitForEnter = !parser.isSet(QStringLiteral("yes"));
    plan.program = QCoreApplication::applicationName().toStdString();
    plan.version = QCoreApplication::applicationVersion().toStdString();
    return true;
}

// --- the batch ----------------------------------------------------------------

namespace {
class Batch {
  public:
    explicit Batch(const MultiPortOptions& o) : o_(o) {}
    int Run();

  private:
    struct Worker {
        size_t index = 0;
        std::string port;
        std::unique_ptr<QProcess> proc;
        QByteArray out, err; // partial lines
        enum { Running, AtNotice, Done } state = Running;
        QElapsedTimer clock;
        double seconds = 0;
        // From its events.
        bool started = false, ended = false;
        std::string model, romBefore, romAfter, bitRate, image, imageCrc;
        std::string result, failCode, failedStep;
        std::string step;
        int gauge = 0;
        // The step of the update under way, as the worker last reported it,
        // and the FailCode it sets should it fail.
        std::string updateStep;
        int32_t updateFailCode = 0;
        qint64 startedMs = 0;
        std::string noticeCaption, noticeLine1, noticeLine2;
        // How the process ended.
        bool crashed = false, notStarted = false;
        int exitCode = -1;
    };

    void Start(Worker& w);
    void ReadOut(Worker& w, bool all);
    void ReadErr(Worker& w, bool all);
    void Event(Worker& w, const std::vector<std::string>& f);
    void Finished(Worker& w);
    void CheckNotice();
    void RecordLostRun(Worker& w);
    void ShowProgress(Worker& w);
    std::string ResultText(const Worker& w) const;
    bool Ng(const Worker& w) const;
    bool NotFound(const Worker& w) const;
    void Out(const std::string& line);
    void Err(const std::string& line);
    int Summarise();

    const MultiPortOptions& o_;
    std::vector<std::unique_ptr<Worker>> workers_;
    ProgressBlock block_;
    QEventLoop loop_;
    size_t done_ = 0;
};

std::string Prefixed(const std::string& port, const QByteArray& line) {
    QByteArray text = line;
    if (text.endsWith('\r')) text.chop(1);
    return text.isEmpty() ? "[" + port + "]" : "[" + port + "] " + text.toStdString();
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

void Batch::Out(const std::string& line) {
    block_.Hide();
    const std::string text = line + "\n";
    ConsoleWrite(stdout, text); // whole lines, one write each
}

void Batch::Err(const std::string& line) {
    block_.Hide();
    ConsoleFlushOut();
    ConsoleWrite(stderr, line + "\n");
}

void Batch::Start(Worker& w) {
    w.proc = std::make_unique<QProcess>();
    QStringList args = o_.passOn;
    args << QStringLiteral("--worker") << QStringLiteral("--port") << QString::fromStdString(w.port)
         << QStringLiteral("--record") << o_.recordPath;
    if (!o_.portMap.empty()) args << QStringLiteral("--port-map") << QString::fromStdString(JoinMap(o_.portMap));
    QObject::connect(w.proc.get(), &QProcess::readyReadStandardOutput, [this, &w] { ReadOut(w, false); });
    QObject::connect(w.proc.get(), &QProcess::readyReadStandardError, [this, &w] { ReadErr(w, false); });
    QObject::connect(w.proc.get(), &QProcess::finished, [this, &w](int code, QProcess::ExitStatus status) {
        w.exitCode = code;
        w.crashed = status == QProcess::CrashExit;
        Finished(w);
    });
    QObject::connect(w.proc.get(), &QProcess::errorOccurred, [this, &w](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || w.state == Worker::Done) return;
        w.notStarted = true;
        Err("[" + w.port + "] zk4update-cli: the worker could not be started: " + w.proc->errorString().toStdString());
        Finished(w);
    });
    w.clock.start();
    w.step = "...";
    ShowProgress(w);
    w.proc->start(QCoreApplication::applicationFilePath(), args);
}

void Batch::ReadOut(Worker& w, bool all) {
    w.out += w.proc->readAllStandardOutput();
    for (qsizetype nl; (nl = w.out.indexOf('\n')) >= 0;) {
        Out(Prefixed(w.port, w.out.left(nl)));
        w.out.remove(0, nl + 1);
    }
    if (all && !w.out.isEmpty()) {
        Out(Prefixed(w.port, w.out));
        w.out.clear();
    }
}

void Batch::ReadErr(Worker& w, bool all) {
    w.err += w.proc->readAllStandardError();
    auto take = [&](const QByteArray& raw) {
        QByteArray line = raw;
        if (line.endsWith('\r')) line.chop(1);
        std::vector<std::string> fields;
        if (WorkerEvent::Decode(std::string_view(line.constData(), size_t(line.size())), fields))
            Event(w, fields);
        else
            Err(Prefixed(w.port, line));
    };
    for (qsizetype nl; (nl = w.err.indexOf('\n')) >= 0;) {
        take(w.err.left(nl));
        w.err.remove(0, nl + 1);
    }
    if (all && !w.err.isEmpty()) {
        take(w.err);
        w.err.clear();
    }
}

void Batch::Event(Worker& w, const std::vector<std::string>& f) {
    auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    const std::string& kind = f.front();
    if (kind == WorkerEvent::Progress) {
        w.step = at(1);
        w.gauge = std::atoi(at(2).c_str());
        ShowProgress(w);
    } else if (kind == WorkerEvent::Started) {
        w.started = true;
        w.startedMs = w.clock.elapsed();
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
    Err("[" + first.noticeCaption + ": " + ports + "] " + first.noticeLine1);
    Err(first.noticeLine2);
    if (o_.waitForEnter) {
        std::string line;
        std::getline(std::cin, line); // Enter, or the end of standard input
    }
    for (Worker* w : waiting) {
        w->state = Worker::Running;
        w->proc->write("\n");
    }
}

void Batch::ShowProgress(Worker& w) {
    std::string text = w.port + "  " + w.step;
    if (w.state != Worker::Done && w.gauge > 0) text += " " + std::to_string(w.gauge) + "%";
    block_.Set(w.index, text);
}

void Batch::Finished(Worker& w) {
    if (w.state == Worker::Done) return;
    if (!w.notStarted) {
        ReadOut(w, true);
        ReadErr(w, true);
    }
    w.state = Worker::Done;
    w.seconds = double(w.clock.elapsed()) / 1000.0;
    if (w.started && !w.ended) RecordLostRun(w);
    w.step = ResultText(w);
    ShowProgress(w);
    ++done_;
    CheckNotice();
    if (done_ == workers_.size()) loop_.quit();
}

// A worker that died in the middle of an update could not write its row.
void Batch::RecordLostRun(Worker& w) {
    TUpdateRecord r;
    r.finishedAt = CurrentRecordTimestamp();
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
    r.durationMs = uint32_t(w.clock.elapsed() - w.startedMs);
    std::string error;
    if (!AppendUpdateRecord(o_.recordPath, r, error))
        Err("zk4update-cli: the update record could not be written: " + error);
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

int Batch::Summarise() {
    std::vector<BatchRow> rows;
    bool anyNg = false, anyFound = false;
    std::set<int> codes;
    for (const auto& w : workers_) {
        rows.push_back({w->port, w->model, w->romBefore, w->romAfter, ResultText(*w), w->seconds});
        anyNg = anyNg || Ng(*w);
        anyFound = anyFound || !NotFound(*w);
        codes.insert(w->crashed || w->notStarted ? -1 : w->exitCode);
    }
    block_.Hide();
    Out("");
    for (const auto& line : SummaryTable(rows)) Out(line);
    // Ctrl+C (or SIGTERM) reached the workers, and some stopped before
    // erasing: the batch was stopped, whatever the others did.
    for (int stopped : {ExitInterrupted, ExitTerminated})
        if (codes.count(stopped)) return stopped;
    if (!anyFound) return ExitNoReaderWriter;
    // The same refusal from every worker before any update (a missing image
    // file, say) is the batch's own.
    bool anyStarted = false;
    for (const auto& w : workers_) anyStarted = anyStarted || w->started;
    if (!anyStarted && codes.size() == 1 && *codes.begin() > 2) return *codes.begin();
    return anyNg ? 1 : 0;
}

int Batch::Run() {
    if (o_.ports.empty()) {
        Err("zk4update-cli: no port to look at");
        return 2;
    }
    block_.Resize(o_.ports.size());
    for (size_t i = 0; i < o_.ports.size(); ++i) {
        auto w = std::make_unique<Worker>();
        w->index = i;
        w->port = o_.ports[i];
        workers_.push_back(std::move(w));
    }
    for (auto& w : workers_) Start(*w);
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, [this] { block_.Draw(); });
    if (block_.Active()) redraw.start(200);
    if (done_ < workers_.size()) loop_.exec();
    redraw.stop();
    return Summarise();
}
} // namespace

int RunMultiPort(const MultiPortOptions& options) { return Batch(options).Run(); }
