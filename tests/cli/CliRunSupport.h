// What the real-time command-line tests share: a simulated reader/writer on
// its own pseudo-terminal, one run of zk4update-cli to its end (or one on a
// terminal of its own, read as it writes), a short image to write, the
// update record's rows, the check of the simulated flash, and the Qt
// application object the processes need.
#pragma once

#include "CsvReader.h"
#include "EmbeddedFirmware.h"
#include "SimTerminal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clitest {

inline const QString kConfig = QStringLiteral(ZK4_SOURCE_DIR "/resources/zk4update.ini");

// zk4sim with the repository's demo settings; its first line names the
// pseudo-terminal. It stops when its input ends.
class Sim : public SimTerminal {
  public:
    Sim(const QStringList& args, const QString& flashOut)
        : SimTerminal(QStringLiteral(ZK4_SIM_PATH),
                      args + QStringList{QStringLiteral("--flash-out"), flashOut, QStringLiteral("--config"), kConfig}) {}
};

struct CliRun {
    int exitCode = -1; // -1: it crashed or did not end in time
    QStringList lines; // standard output
    QString errors;    // standard error
    qint64 ms = 0;     // how long it ran
};

// Runs the command line with --yes to its end; `config` is the settings
// file it is given.
inline CliRun RunCli(const QStringList& args, const QString& config = kConfig, int timeoutMs = 240000) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(ZK4_CLI_PATH),
            args + QStringList{QStringLiteral("--yes"), QStringLiteral("--config"), config});
    p.closeWriteChannel();
    CliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        return r;
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The simulated flash holds the built-in image; the top 16 KB is left alone
// by an update.
inline bool FlashHoldsImage(const QString& flashFile) {
    QFile f(flashFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray flash = f.readAll();
    return flash.size() == 262144 &&
           std::equal(flash.begin(), flash.begin() + 0x3C000, reinterpret_cast<const char*>(EmbeddedFirmwareData()));
}

// zk4update-cli on a pseudo-terminal of its own (its controlling terminal),
// as in a terminal window: Ctrl+C typed there reaches its whole process
// group. Read as it writes, so that it never waits on a full terminal. A test
// program that makes one links util (forkpty).
class TerminalRun {
  public:
    explicit TerminalRun(const QStringList& args) {
        std::vector<std::string> argv = {ZK4_CLI_PATH};
        for (const QString& a : args + QStringList{QStringLiteral("--config"), kConfig}) argv.push_back(a.toStdString());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && status_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Reads until `text` has been written (true) or the time is up.
    bool WaitFor(const QString& text, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!Output().contains(text)) {
            if (t.elapsed() > timeoutMs || !Drain(100)) return Output().contains(text);
        }
        return true;
    }
    // Reads for `ms` whatever comes.
    void Idle(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) Drain(100);
    }
    // What a person types (Ctrl+C is "\x03").
    void Type(const char* bytes) { (void)!::write(master_, bytes, std::strlen(bytes)); }
    // The terminal closes (its window, the SSH session).
    void HangUp() {
        ::close(master_);
        master_ = -1;
    }
    // Its exit status; -1 when a signal ended it or it did not end in time.
    int Finish(int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (status_ == kRunning && t.elapsed() < timeoutMs) {
            if (master_ < 0 || !Drain(100)) ::usleep(100'000);
            Reap();
        }
        return status_ >= 0 ? status_ : -1;
    }
    QString Output() const { return QString::fromUtf8(out_); }

  private:
    static constexpr int kRunning = -2;
    // False once the terminal has nothing more to give.
    bool Drain(int ms) {
        Reap();
        if (master_ < 0) return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return status_ == kRunning;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out_.append(buf, n);
        return true;
    }
    void Reap() {
        int status = 0;
        if (status_ != kRunning || ::waitpid(pid_, &status, WNOHANG) != pid_) return;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid_ = -1;
    int master_ = -1;
    int status_ = kRunning;
    QByteArray out_;
};

// Writes the built-in image's first `bytes` as S-records to `motPath` (a
// short write); returns the user area an update leaves from it, empty when
// the file could not be written.
inline QByteArray WriteSmallImage(const QString& motPath, int bytes) {
    QByteArray area(262144, char(0xFF));
    QFile f(motPath);
    if (!f.open(QIODevice::WriteOnly)) return {};
    const uint8_t* data = EmbeddedFirmwareData();
    for (int off = 0; off < bytes; off += 32) {
        const uint32_t addr = 0xFFFC0000u + uint32_t(off);
        QByteArray rec;
        rec.append(char(37)).append(char(addr >> 24)).append(char(addr >> 16)).append(char(addr >> 8)).append(char(addr));
        rec.append(reinterpret_cast<const char*>(data + off), 32);
        unsigned sum = 0;
        for (char c : rec) sum += uint8_t(c);
        f.write("S3" + rec.toHex().toUpper() + QByteArray::number(~sum & 0xFFu, 16).rightJustified(2, '0').toUpper() +
                "\r\n");
        area.replace(off, 32, rec.mid(5));
    }
    f.write("S70500000000FA\r\n");
    return area;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The update record's rows, each by its column captions.
inline std::vector<std::map<std::string, std::string>> RecordRows(const QString& path) {
    std::vector<std::map<std::string, std::string>> rows;
    const auto csv = ReadCsv(ReadAll(path).toStdString());
    if (!csv || csv->empty()) return rows;
    for (size_t i = 1; i < csv->size(); ++i) {
        std::map<std::string, std::string> row;
        for (size_t k = 0; k < csv->front().size() && k < csv->at(i).size(); ++k) row[csv->front()[k]] = csv->at(i)[k];
        rows.push_back(row);
    }
    return rows;
}

// The application object QProcess needs, made once per test program.
inline void MakeApp() {
    static int argc = 1;
    static char arg0[] = "cli_tests";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace clitest
