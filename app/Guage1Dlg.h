// The discovery scan's small progress window: stays on top, names the port
// and bit rate being tried, and cannot be cancelled. Its title also goes to
// the main window's status bar.
#pragma once

#include "PortsPeople.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QFrame;
class QProgressBar;
class QStatusBar;

class TGuage1Dlg : public QDialog, public IScanProgress {
    Q_OBJECT
  public:
    TGuage1Dlg(QWidget* owner, QStatusBar* statusBar);

    void Open(const std::string& caption, const std::string& title) override;
    void SetText(const std::string& text) override;
    void Close() override;
    void SetStatusText(const std::string& text) override;

    QLabel* Label1;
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
    bool closing_ = false;
};
