// The result dialog "マイコンへの書き込み": shows the update's progress texts
// while it runs, then the large OK/NG until the person acknowledges it.
#pragma once

#include "UpdatePeople.h"

#include <QDialog>

#include <vector>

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

    // Widgets of the main window the dialog must not cover while it is up
    // (the step title and the gauge, the only figures of erase, write and
    // verify).
    void KeepClearOf(QWidget* mainWindow, std::vector<QWidget*> widgets);
    // A line under the result (the program closes after the update).
    void SetNotice(const QString& text);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Notice;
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

    void Place();

    bool waiting_ = true;
    QEventLoop* loop_ = nullptr;
    QWidget* mainWindow_ = nullptr;
    std::vector<QWidget*> keepClear_;
};
