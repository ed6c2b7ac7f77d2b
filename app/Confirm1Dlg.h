// The result dialog "マイコンへの書き込み": shows the update's progress texts
// while it runs, then the large OK/NG until the person acknowledges it.
#pragma once

#include "UpdatePeople.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QEventLoop;

class TConfirm1Dlg : public QDialog, public IResultDialog {
    Q_OBJECT
  public:
    explicit TConfirm1Dlg(QWidget* owner);
    ~TConfirm1Dlg() override;

    // IResultDialog
    void Open() override;
    void SetLabel1(const std::string& text) override;
    void SetLabel2(const std::string& text) override;
    void SetLabel1Size(int points) override;
    void SetLabel1Colour(TResultColour colour) override;
    void Enable() override;
    void WaitForAcknowledge() override;
    void Close() override;

    bool Waiting() const { return waiting_; }

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* OKBtn;

  signals:
    // The result is up and 確認 can be pressed.
    void acknowledgeRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void OKBtnClick();
    void EndWait();

    bool waiting_ = true;
    QEventLoop* loop_ = nullptr;
};
