// "書き込みエラー時の設定": switches re-write mode on or off and tells when to
// use it.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TConfErrDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TConfErrDlg(QWidget* owner);

    QCheckBox* CBReWrite;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};
