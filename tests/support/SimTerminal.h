// zk4sim on a pseudo-terminal of its own, as the real-time tests start it:
// the program with its arguments, the terminal's path from its first line,
// and its end when its input closes (killed when it does not end in time).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class SimTerminal {
  public:
    // `waitMs`: how long the simulator may take to name its terminal, and
    // to end once its input is closed.
    SimTerminal(const QString& program, const QStringList& args, int waitMs = 5000) : waitMs_(waitMs) {
        proc_.start(program, args);
        if (proc_.waitForReadyRead(waitMs_)) path_ = QString::fromUtf8(proc_.readLine()).trimmed();
    }
    ~SimTerminal() { Stop(); }
    SimTerminal(const SimTerminal&) = delete;
    SimTerminal& operator=(const SimTerminal&) = delete;

    // The pseudo-terminal's path; empty when the simulator named none.
    const QString& Path() const { return path_; }
    // The simulator's process id (a fixture's power-cycle command signals it).
    qint64 ProcessId() const { return proc_.processId(); }
    // What the simulator has written to its standard error (why it named no
    // terminal, say).
    QString Errors() { return QString::fromUtf8(proc_.readAllStandardError()); }

    // Closes its input, on which the simulator writes its flash file and
    // ends; true when it ended by itself (false also when it had ended
    // before, by a crash, say).
    bool Stop() {
        if (stopped_) return ended_;
        stopped_ = true;
        proc_.closeWriteChannel();
        ended_ = proc_.waitForFinished(waitMs_);
        if (!ended_ && proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished();
        }
        return ended_;
    }

  private:
    QProcess proc_;
    QString path_;
    int waitMs_;
    bool stopped_ = false;
    bool ended_ = false;
};
