// The power-cycle notice: a small window on top of every other that asks the
// person to switch the reader/writer off and on, and waits for OK.
#pragma once

#include "UpdatePeople.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TPopformDlg : public QDialog, public IPowerCycleNotice {
    Q_OBJECT
  public:
    explicit TPopformDlg(QWidget* owner);

    // Shows the notice modally; returns however it was closed.
    void Show(const std::string& caption, const std::string& label1, const std::string& label2) override;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* OKBtn;
};
