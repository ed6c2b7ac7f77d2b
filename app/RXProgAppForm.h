// The main window of the update tool: tool bar, menus, step title, gauge, log
// pane and status bar. It owns the programming settings, the controller and
// the sounds, and runs the core's start-up connection, update and menu
// handlers; it never touches the serial port itself.
#pragma once

#include "AppOptions.h"
#include "AppPorts.h"
#include "BackupFileOs.h"
#include "FirmwareUpdate.h"
#include "MainWindowCore.h"
#include "MemoLogPane.h"
#include "People.h"
#include "PortLock.h"
#include "PortsPeople.h"
#include "QtClock.h"
#include "UpdateLogFileOs.h"
#include "UpdatePeople.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class MessageBoxes;
class SoundPlayer;
class TAboutBox;
class TCGauge;
class UpdateRecordWriter;
class TConfirm1Dlg;
class TGuage1Dlg;

class TRXProgAppForm : public QMainWindow,
                       public IMainProgress,
                       public IUpdateCommands,
                       public IMainWindowState {
    Q_OBJECT
  public:
    explicit TRXProgAppForm(const TAppOptions& options, QWidget* parent = nullptr);
    ~TRXProgAppForm() override;

    // The log routine of the window (through the core's rule).
    void AddLog(const std::string& text, bool force);

    // Handlers.
    void TB_WriteClick();
    // The update with the firmware first read out to a file the person chooses.
    void MnBackupWriteClick();
    // Checked: a folder is asked for, and each update writes its log file there.
    void MnLogDirClick(bool on);
    void FormShow();
    void FileExit1Execute();
    void HelpAbout1Execute();
    void MnClearClick();
    void MnSetConfigClick();
    void MnSetCOMPortClick();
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

    // Controls and menu items, by their names.
    QFrame* Panel3;
    QFrame* Panel2;
    QToolBar* ToolBar1;
    QAction* TB_Write;
    QLabel* STAddr;
    QFrame* Panel1;
    QLabel* STTitle;
    QFrame* Panel4;
    TCGauge* CGauge1;
    QPlainTextEdit* SPTMemo;
    QMenu* PopupMenu1;
    QMenu* File1;
    QAction* FileExitItem;
    QAction* MnBackupWrite; // "バックアップを保存して書き込む"
    QAction* MnReadback;    // checked: every written unit is read back after the CRC check
    QAction* MnSkipSame;    // checked: a reader/writer that already holds the image is not written
    QAction* MnLogDir;      // checked: each update's log goes to a file in the chosen folder
    QMenu* MnCmd;
    QMenu* MnConfig;
    QMenu* MnFarm;
    QAction* N2;
    QMenu* Help1;
    QAction* HelpAboutItem;
    QAction* MnClear;
    QAction* MnProgram;
    TAboutBox* AboutBox;
    // "the program closes when the step ends", after a close asked for mid-run.
    QLabel* ClosingNotice;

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
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void BuildCommandMenu();
    void BuildConfigMenu();
    // A hint "short|long": tool tip and status-bar text.
    static void SetHint(QAction* action, const QString& hint);
    QAction* Item(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler);
    QAction* CoreItem(QMenu* menu, const char* name, const QString& caption,
                      void (*handler)(TMainWindowCore&));
    // Runs a handler that may wait on the port: the window cannot be closed
    // under it; a close asked for meanwhile follows when it ends.
    void RunBusy(const std::function<void()>& handler);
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
    // The log-file item's caption and hint name the folder chosen.
    void ShowLogDir();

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
    QString lastBackupFolder_; // where the last backup of this session went
    TOsBackupFiles backupFiles_;
    TOsUpdateLogFiles logFiles_;
    QString logDir_; // the log files' folder of this session; kept when the item is switched off
    QString deploymentProblems_;
    bool shown_ = false;
    bool windowEnabled_ = true;
    bool commandsEnabled_ = true;
    bool closeRequested_ = false;
    bool closing_ = false; // a close was asked for during an exchange
    int busy_ = 0;
    // The progress windows of the exchange running now.
    TGuage1Dlg* scan_ = nullptr;
    TConfirm1Dlg* result_ = nullptr;
};
