// The open-port dialog shown at start-up: the present COM ports, "Auto
// Check", the device-manager button and the re-write settings.
#pragma once

#include "PortsPeople.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QButtonGroup;
class IComPortSource;
class SerialDeviceWatcher;

class TOpenCom1Dlg : public QDialog, public IOpenPortDialog {
    Q_OBJECT
  public:
    // ports: where RefreshPortList lists the ports from; deviceManager: what
    // the "ポートの確認..." button opens.
    TOpenCom1Dlg(IComPortSource& ports, std::function<void(QWidget*)> deviceManager, QWidget* owner);

    // IOpenPortDialog: fills the dialog, shows it modally and reads it back.
    TOpenPortDialogResult Run(const TOpenPortDialogSetup& setup) override;

    void Fill(const TOpenPortDialogSetup& setup);
    TOpenPortDialogResult Result(bool open) const;

    bool RewriteMode() const { return rewriteMode_; }
    void SetRewriteMode(bool on) { rewriteMode_ = on; }

    void LBComPortClick();
    // Open: with nothing selected the entry shown first is selected first.
    void OKBtnClick();
    void LBComPortDblClick(Qt::KeyboardModifiers modifiers);
    void Button1Click();
    void MnBtErrClick();
    void RefreshPortList();

    QLabel* Label1;
    QLabel* STComPort;
    QListWidget* LBComPort;
    QGroupBox* RGComSpeed;
    QButtonGroup* RGComSpeedItems;
    QCheckBox* CBAutoCheck;
    QPushButton* Button1;
    QPushButton* MnBtErr;
    QLabel* StaticText1;
    QComboBox* CB_WrSpeed;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

  signals:
    // The re-write settings dialog is up (for the test pilot).
    void confErrShown(QDialog* dialog);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QListWidgetItem* SelectedEntry() const;
    void SetEntries(const std::vector<std::string>& entries);

    IComPortSource& ports_;
    std::function<void(QWidget*)> deviceManager_;
    SerialDeviceWatcher* watcher_ = nullptr;
    bool rewriteMode_ = false;
};
