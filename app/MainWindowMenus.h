// The main window's menus, by their names: the menu bar (ファイル, ファーム,
// ヘルプ, and the maintenance menus コマンド and 設定), and the log pane's
// pop-up menu. Each item calls its handler through IMainWindowCommands, so
// the menus know the window only by what it does.
#pragma once

#include <functional>
#include <span>
#include <string>

class QAction;
class QMainWindow;
class QMenu;
class QString;
class TMainWindowCore;

// What the menu items ask of the window.
class IMainWindowCommands {
  public:
    virtual ~IMainWindowCommands() = default;

    virtual void TB_WriteClick() = 0;
    // The update with the firmware first read out to a file the person chooses.
    virtual void MnBackupWriteClick() = 0;
    // Checked: a folder is asked for, and each update writes its log file there.
    virtual void MnLogDirClick(bool on) = 0;
    virtual void FileExit1Execute() = 0;
    // The port dialog and the start-up connection again.
    virtual void MnReconnectClick() = 0;
    virtual void HelpAbout1Execute() = 0;
    virtual void MnClearClick() = 0;
    virtual void MnSetConfigClick() = 0;
    virtual void MnSetCOMPortClick() = 0;
    // The update's checkable options: every written unit read back after the
    // CRC check; nothing written to a reader/writer that holds the image.
    virtual void SetVerifyReadback(bool on) = 0;
    virtual void SetSkipSame(bool on) = 0;

    // Whether a maintenance command may start now: one exchange at a time,
    // since a command chosen while another waits for its reply would read
    // that reply.
    virtual bool CommandMayStart() const = 0;
    // Runs a maintenance command of the core, which may wait on the port:
    // the menu item `item` (its name) with its caption (UTF-8).
    virtual void RunCoreCommand(const char* item, const char* caption, void (*handler)(TMainWindowCore&)) = 0;
};

class TMainWindowMenus {
  public:
    // Makes the menus in `window` (the pop-up's items with their shortcuts
    // too), each item wired to its handler in `commands`.
    void BuildMenus(QMainWindow& window, IMainWindowCommands& commands);
    // The log-file item's caption and hint name `logDir`, the folder chosen
    // (empty: none), and it is checked when there is one.
    void ShowLogDir(const std::string& logDir);

    QMenu* PopupMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* MnReconnect = nullptr; // "R/Wに再接続...": enabled while no reader/writer is connected
    QAction* MnBackupWrite = nullptr; // "バックアップを保存して書き込む"
    QAction* MnReadback = nullptr;    // checked: every written unit is read back after the CRC check
    QAction* MnSkipSame = nullptr;    // checked: a reader/writer that already holds the image is not written
    QAction* MnLogDir = nullptr;      // checked: each update's log goes to a file in the chosen folder
    QMenu* MnCmd = nullptr;
    QMenu* MnConfig = nullptr;
    QMenu* MnFarm = nullptr;
    QAction* N2 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* HelpAboutItem = nullptr;
    QAction* MnClear = nullptr;
    QAction* MnProgram = nullptr;

  private:
    // コマンド and 設定, shown with --maintenance.
    void BuildMaintenanceMenus();
    // An item of the maintenance menus: its handler runs only when a
    // command may start.
    QAction* Item(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler);
    QAction* CoreItem(QMenu* menu, const char* name, const char* caption, void (*handler)(TMainWindowCore&));
    // One item of the maintenance menus: the menu it goes into ("MnCmd",
    // "MnConfig", or one of their submenus as "MnCmd/N4"), its name, its
    // caption (UTF-8) and the core's command it runs.
    struct TMenuRow {
        const char* menu;
        const char* name;
        const char* caption;
        void (*handler)(TMainWindowCore&);
    };
    struct TSubmenu {
        const char* path;
        const char* caption; // UTF-8
    };
    // What a separator row holds (its caption "-"): no command.
    static void NoCommand(TMainWindowCore&);
    // The rows in their order; a submenu is made where its first row stands.
    void AddRows(std::span<const TSubmenu> submenus, std::span<const TMenuRow> rows);

    QMainWindow* window_ = nullptr;
    IMainWindowCommands* commands_ = nullptr;
};
