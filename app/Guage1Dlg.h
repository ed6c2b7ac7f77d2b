// The discovery scan's small progress window: stays on top, names the port
// and bit rate being tried, shows in its bar which attempt of how many the
// scan is on, and, where the scan may be left, offers キャンセル, which ends
// the scan at its next attempt. Its title also goes to the main window's
// status bar.
#pragma once

#include "PortsPeople.h"
#include "Scan.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QFrame;
class QProgressBar;
class QStatusBar;

class TGuage1Dlg : public QDialog, public IScanProgress, public IScanAbort, public IScanAttempts {
    Q_OBJECT
  public:
    TGuage1Dlg(QWidget* owner, QStatusBar* statusBar);

    void Open(const std::string& caption, const std::string& title) override;
    void SetText(const std::string& text) override;
    void Close() override;
    void SetStatusText(const std::string& text) override;
    // IScanAttempts: the bar shows "n / count".
    void SetAttempt(int number, int count) override;
    // Whether the window offers キャンセル (the start-up's scan does; an
    // update's own scan, a step of the run, does not).
    void SetCancellable(bool on) { cancellable_ = on; }
    bool Cancelled() const { return cancelled_; }
    // What the scan has put in the status bar (its title), which a menu's
    // hint covers only while the menu is open.
    const QString& StatusText() const { return statusText_; }

    // IScanAbort: asks `check` before each attempt of the scan.
    void SetAbortCheck(std::function<bool()> check) { abortCheck_ = std::move(check); }
    bool ScanAbortRequested() const override { return cancelled_ || (abortCheck_ && abortCheck_()); }
    // A line under the attempt text (the program closes after the scan).
    void SetNotice(const QString& text);

    QLabel* Label1;
    QLabel* Notice;
    QPushButton* Button1;
    QFrame* Panel2;
    QProgressBar* ProgressBar1;

  signals:
    void opened();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    QStatusBar* statusBar_;
    QString statusText_;
    std::function<bool()> abortCheck_;
    bool closing_ = false;
    bool cancellable_ = false;
    bool cancelled_ = false;
};
