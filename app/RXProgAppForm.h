// The main window of the update tool: tool bar, menus, step title, gauge, log
// pane and status bar (their names and layout in TMainWindowControls and
// TMainWindowMenus). It owns the programming settings, the controller and the
// sounds, and runs the core's start-up connection, update and menu handlers;
// it never touches the serial port itself.
#pragma once

#include "AppOptions.h"
#include "AppPorts.h"
#include "FirmwareUpdate.h"
#include "MainWindowControls.h"
#include "MainWindowMenus.h"
#include "MainWindowCore.h"
#include "MemoLogPane.h"
#include "People.h"
#include "PortLock.h"
#include "PortsPeople.h"
#include "QtClock.h"
#include "UpdateFileChoices.h"
#include "UpdatePeople.h"
#include "WindowInputHold.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>

class MessageBoxes;
class SoundPlayer;
class TAboutBox;
class UpdateRecordWriter;
class TConfirm1Dlg;
class TGuage1Dlg;
class TPopformDlg;
class QTimer;

class TRXProgAppForm : public QMainWindow,
                       public TMainWindowControls,
                       public TMainWindowMenus,
                       public IMainWindowCommands,
                       public IMainProgress,
                       public IUpdateCommands,
                       public IMainWindowState {
    Q_OBJECT
  public:
    explicit TRXProgAppForm(const TAppOptions& options, QWidget* parent = nullptr);
    ~TRXProgAppForm() override;

    // The log routine of the window (through the core's rule).
    void AddLog(const std::string& text, bool force);

    void FormShow();
    // IMainWindowCommands: the handlers of the tool button and the menus.
    void TB_WriteClick() override;
    void MnBackupWriteClick() override;
    void MnLogDirClick(bool on) override;
    void FileExit1Execute() override;
    // The port dialog again and the start-up connection, while no
    // reader/writer is connected (none found, the scan cancelled, or lost).
    void MnReconnectClick() override;
    void HelpAbout1Execute() override;
    void MnClearClick() override;
    void MnSetConfigClick() override;
    void MnSetCOMPortClick() override;
    void SetVerifyReadback(bool on) override;
    void SetSkipSame(bool on) override;
    bool CommandMayStart() const override;
    void RunCoreCommand(const char* item, const char* caption, void (*handler)(TMainWindowCore&)) override;
    // A drop of files: the first one is loaded; the rest are ignored.
    void DropFiles(const QStringList& paths);

    // IMainProgress
    void SetGauge(int percent) override;
    void SetTitle(const std::string& text) override;
    void SetAddressText(const std::string& text) override;
    // IUpdateCommands
    void SetUpdateCommandsEnabled(bool enabled) override;
    // IMainWindowState
    void SetMainWindowEnabled(bool enabled) override;

    TMainState& State() { return state_; }
    TUpdateState& UpdateState() { return update_; }
    TFlashWrRXCont* Cont() { return cont_.get(); }
    TMainWindowCore* Core() { return core_.get(); }
    MemoLogPane& LogPane() { return *pane_; }
    SoundPlayer* Sounds() { return sounds_; }
    AppPortSource& Ports() { return ports_; }
    bool Busy() const { return busy_ > 0; }
    const QString& DroppedFileName() const { return droppedFileName_; }
    // Problems of the deployment settings file, one per line; empty when it was read.
    const QString& DeploymentProblems() const { return deploymentProblems_; }

    TAboutBox* AboutBox;

  signals:
    // The start-up connection has ended (found or not); not after a cancel.
    void startupFinished();
    void updateStarted();
    void updateFinished();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // Runs a handler that may wait on the port: the window cannot be closed
    // under it; a close asked for meanwhile follows when it ends.
    void RunBusy(const std::function<void()>& handler);
    // The port dialog and the connection; `first` at the first show, where
    // the dialog's Cancel ends the program (later it only closes the dialog).
    void RunStartupConnection(bool first);
    bool ReconnectOffered() const;
    void LoadDeployment(const QString& configPath);
    void OpenDeviceManager(QWidget* owner);
    void ShowClosingNotice();
    // Greys out what would do nothing now: the update commands while any
    // exchange runs (or after the update commands were switched off), and
    // every menu and command of the window while an update runs.
    void ApplyCommandStates();
    // The status bar without a menu's hint: the running scan's title, or
    // nothing.
    void ShowStandingStatus();
    // Off while an update runs (SetMainWindowEnabled).
    bool WindowEnabled() const { return !inputHold_.Held(); }

    TAppOptions options_;
    TMainState state_;
    TUpdateState update_;
    QtClock clock_;
    AppPortSource ports_;
    std::unique_ptr<MemoLogPane> pane_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    IMessageBoxes* boxes_ = nullptr;
    SoundPlayer* sounds_ = nullptr;
    // The port this window uses is no other update's meanwhile (outlives the controller).
    std::unique_ptr<TPortLock> portLock_;
    std::unique_ptr<TFlashWrRXCont> cont_;
    std::unique_ptr<TMainWindowCore> core_;
    std::unique_ptr<UpdateRecordWriter> record_; // the update record; names its file in the version box

    QString droppedFileName_;
    TUpdateFileChoices files_; // the backup and the log files
    QString deploymentProblems_;
    bool shown_ = false;
    TWindowInputHold inputHold_{*this}; // held: the window is switched off while an update runs
    bool commandsEnabled_ = true;
    bool closeRequested_ = false;
    bool closing_ = false; // a close was asked for during an exchange
    bool lost_ = false;    // the reader/writer's port went away since it was found
    int busy_ = 0;
    // The progress windows of the exchange running now.
    TGuage1Dlg* scan_ = nullptr;
    TConfirm1Dlg* result_ = nullptr;
    TPopformDlg* notice_ = nullptr;
    // The gauge while an update runs: when it last moved, and the watch that
    // shows it busy when it has stood still.
    void WatchGauge();
    QElapsedTimer gaugeMoved_;
    QTimer* gaugeWatch_ = nullptr;
};
