#include "MainWindowMenus.h"
#include "ActionHint.h"
#include "BootMenu.h"
#include "MaintenanceCommand.h"
#include "PortMenu.h"
#include "RwMenu.h"

#include <QAction>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace {
// A separator is an action too and gets an object name like the items, so it can be found by name.
QAction* Separator(QMenu* menu, const char* name) {
    QAction* s = menu->addSeparator();
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

// An item with its name and its hint (none when empty).
QAction* Action(QMenu* menu, const char* name, const QString& caption, const QString& hint) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) SetActionHint(a, hint);
    return a;
}

// A menu of the menu bar or a submenu; the menu and its action carry the name.
template <typename Parent> QMenu* SubMenu(Parent* parent, const char* name, const QString& caption) {
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}
} // namespace

// Adds an item whose handler runs when CommandMayStart agrees; otherwise the click does nothing.
// It reads window_ and commands_, so BuildMenus must have set both.
QAction* TMainWindowMenus::Item(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // The lambda copies this pointer and does not capture the menus object. The commands object
    // must live as long as the window, whose destruction ends the connection.
    IMainWindowCommands* commands = commands_;
    QObject::connect(a, &QAction::triggered, window_, [commands, handler = std::move(handler)] {
        if (!commands->CommandMayStart()) return;
        handler();
    });
    return a;
}

QAction* TMainWindowMenus::CoreItem(QMenu* menu, const char* name, const char* caption,
                                    void (*handler)(TMainWindowCore&)) {
    IMainWindowCommands* commands = commands_;
    return Item(menu, name, QString::fromUtf8(caption),
                [commands, name, caption, handler] { commands->RunCoreCommand(name, caption, handler); });
}

// What a row that is not a command holds: a separator (its caption "-"),
// or an item the boot program has no command for, which stays in the menu,
// as technicians know it, and does nothing.
void TMainWindowMenus::NoCommand(TMainWindowCore&) {}

void TMainWindowMenus::AddRows(std::span<const TSubmenu> submenus, std::span<const TMenuRow> rows) {
    std::map<std::string, QMenu*> menus = {{"MnCmd", MnCmd}, {"MnConfig", MnConfig}};
    for (const TSubmenu& sub : submenus) {
        const std::string path = sub.path;
        menus[path] = nullptr; // made where its first row stands
    }
    for (const TMenuRow& row : rows) {
        QMenu*& into = menus.at(row.menu);
        if (!into) {
            const std::string path = row.menu;
            const size_t slash = path.find('/');
            for (const TSubmenu& sub : submenus)
                if (path == sub.path)
                    into = SubMenu(menus.at(path.substr(0, slash)), path.c_str() + slash + 1,
                                   QString::fromUtf8(sub.caption));
        }
        const QString caption = QString::fromUtf8(row.caption);
        if (caption == QLatin1String("-"))
            Separator(into, row.name);
        else
            CoreItem(into, row.name, row.caption, row.handler);
    }
}

void TMainWindowMenus::BuildMenus(QMainWindow& window, IMainWindowCommands& commands) {
    window_ = &window;
    commands_ = &commands;
    IMainWindowCommands* c = &commands;
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    File1 = SubMenu(bar, "File1", QStringLiteral("ファイル(&F)"));
    SetActionHint(File1->menuAction(), QStringLiteral("ファイル関連のコマンド"));
    MnReconnect = Action(File1, "MnReconnect", QStringLiteral("R/Wに再接続..."),
                         QStringLiteral("ポートを選び直して、R/Wモジュールを探し直します（R/Wが接続されていないとき）"));
    QObject::connect(MnReconnect, &QAction::triggered, &window, [c] { c->MnReconnectClick(); });
    File1->addSeparator();
    MnBackupWrite = Action(File1, "MnBackupWrite", QStringLiteral("バックアップを保存して書き込む"),
                           QStringLiteral("書き込み前のファームウェアをファイルに保存してからアップデート"));
    QObject::connect(MnBackupWrite, &QAction::triggered, &window, [c] { c->MnBackupWriteClick(); });
    MnReadback = Action(File1, "MnReadback", QStringLiteral("書き込み後にリードバックで照合"),
                        QStringLiteral("書き込んだデータを読み戻してイメージと照合します"));
    MnReadback->setCheckable(true);
    QObject::connect(MnReadback, &QAction::toggled, &window, [c](bool on) { c->SetVerifyReadback(on); });
    MnSkipSame =
        Action(File1, "MnSkipSame", QStringLiteral("同じファームウェアは書き込まない"),
               QStringLiteral("R/WのファームウェアがこのROMデータと同じなら、消去・書き込みをせずに終わります"));
    MnSkipSame->setCheckable(true);
    QObject::connect(MnSkipSame, &QAction::toggled, &window, [c](bool on) { c->SetSkipSame(on); });
    MnLogDir = Action(File1, "MnLogDir", QString(), QString()); // ShowLogDir gives it its caption and hint
    MnLogDir->setCheckable(true);
    QObject::connect(MnLogDir, &QAction::triggered, &window, [c](bool on) { c->MnLogDirClick(on); });
    ShowLogDir({});
    File1->addSeparator();
    FileExitItem =
        Action(File1, "FileExitItem", QStringLiteral("終了(&X)"), QStringLiteral("終了|アプリケーションの終了"));
    QObject::connect(FileExitItem, &QAction::triggered, &window, [c] { c->FileExit1Execute(); });

    MnCmd = SubMenu(bar, "MnCmd", QStringLiteral("コマンド"));
    MnConfig = SubMenu(bar, "MnConfig", QStringLiteral("設定"));
    BuildMaintenanceMenus();

    MnFarm = SubMenu(bar, "MnFarm", QStringLiteral("ファーム(&E)"));
    N2 = Action(MnFarm, "N2", QStringLiteral("アップデート"), QStringLiteral("ファームアップデート"));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    N2->setShortcutContext(Qt::WindowShortcut);
    window.addAction(N2);
    QObject::connect(N2, &QAction::triggered, &window, [c] { c->TB_WriteClick(); });

    Help1 = SubMenu(bar, "Help1", QStringLiteral("ヘルプ(&H)"));
    SetActionHint(Help1->menuAction(), QStringLiteral("ヘルプトピック"));
    HelpAboutItem = Action(Help1, "HelpAboutItem", QStringLiteral("バージョン情報(&A)..."),
                           QStringLiteral("バージョン情報|プログラム情報，バージョン番号，著作権の表示"));
    QObject::connect(HelpAboutItem, &QAction::triggered, &window, [c] { c->HelpAbout1Execute(); });

    PopupMenu1 = new QMenu(&window);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnClear = Action(PopupMenu1, "MnClear", QStringLiteral("クリア"), QString());
    MnClear->setShortcut(QKeySequence(Qt::Key_F4));
    window.addAction(MnClear);
    QObject::connect(MnClear, &QAction::triggered, &window, [c] { c->MnClearClick(); });
    Separator(PopupMenu1, "N3");
    MnProgram = Action(PopupMenu1, "MnProgram", QStringLiteral("書込"), QString());
    MnProgram->setShortcut(QKeySequence(Qt::Key_F9));
    window.addAction(MnProgram);
    QObject::connect(MnProgram, &QAction::triggered, &window, [c] { c->TB_WriteClick(); });
}

void TMainWindowMenus::BuildMaintenanceMenus() {
    // The two items of 設定 that open a dialog come first.
    IMainWindowCommands* c = commands_;
    Item(MnConfig, "MnSetConfig", QStringLiteral("環境設定..."), [c] { c->MnSetConfigClick(); });
    Item(MnConfig, "MnSetCOMPort", QStringLiteral("COMポートの設定..."), [c] { c->MnSetCOMPortClick(); });
    // Every other row is an item that runs a command of the core, which talks
    // to the device, or a separator. The items the boot program has no command
    // for (ステータスリード, バージョン情報, 全イレーズ, ステータスクリア,
    // プログラムモードへ移行, リスタート, CRC計算) are not in the menu: an item
    // that does nothing when chosen would pass for one that did something.
    const TSubmenu submenus[] = {
        {"MnCmd/N4", "問い合わせコマンド"},
        {"MnCmd/N18", "プログラム / イレーズホストコマンド"},
        {"MnConfig/OpenClose1", "Open/Close"},
    };
    const TMenuRow rows[] = {
        {"MnCmd", "MnBitRate", "ビットレート合わせ込み", &MnBitRateClick},
        {"MnCmd/N4", "MnSupportDevice", "サポートデバイス", &MnSupportDeviceClick},
        {"MnCmd/N4", "MnDeviceSelect", "デバイス選択", &MnDeviceSelectClick},
        {"MnCmd/N4", "MnClockInfo", "クロックモード問い合わせ", &MnClockInfoClick},
        {"MnCmd/N4", "MnSelectClockMode", "クロックモード選択", &MnSelectClockModeClick},
        {"MnCmd/N4", "MnTeibaiInfo", "逓倍比問い合わせ", &MnTeibaiInfoClick},
        {"MnCmd/N4", "MnGetClockInfo", "動作周波数問い合わせ", &MnGetClockInfoClick},
        {"MnCmd/N4", "MnBootAreaInfo", "ブートモード領域情報問い合わせ", &MnBootAreaInfoClick},
        {"MnCmd/N4", "MnUserAreaInfo", "ユーザ領域情報問い合わせ", &MnUserAreaInfoClick},
        {"MnCmd/N4", "MnEraseBlockInfo", "消去ブロック情報問い合わせ", &MnEraseBlockInfoClick},
        {"MnCmd/N4", "MnWriteSizeinfo", "書き込みサイズ問い合わせ", &MnWriteSizeinfoClick},
        {"MnCmd/N4", "MnDataAreaChk", "データ領域有無問い合わせ", &MnDataAreaChkClick},
        {"MnCmd/N4", "MnDataAreaInfo", "データ領域情報問い合わせ", &MnDataAreaInfoClick},
        {"MnCmd/N4", "MnSelectBitRate", "新ビットレート選択", &MnSelectBitRateClick},
        {"MnCmd/N4", "MnEraseStatusSet", "書き込み消去ステータス遷移", &MnEraseStatusSetClick},
        {"MnCmd/N4", "MnBootProgInfo", "ブートプログラムステータス問い合わせ", &MnBootProgInfoClick},
        {"MnCmd", "MnRX210_IDCheck", "ID コードチェック", &MnRX210_IDCheckClick},
        {"MnCmd/N18", "MnSelUserBootArea", "ユーザブート領域書き込み選択", &MnSelUserBootAreaClick},
        {"MnCmd/N18", "MnSelUSerArea", "ユーザ領域書き込み選択", &MnSelUSerAreaClick},
        {"MnCmd/N18", "MnWrite256Bytes", "256バイト書き込み", &MnWrite256BytesClick},
        {"MnCmd/N18", "MnSelErase", "消去選択", &MnSelEraseClick},
        {"MnCmd/N18", "MnBlockErase", "ブロック消去", &MnBlockEraseClick},
        {"MnCmd/N18", "MnMemRead", "メモリリード", &MnMemReadClick},
        {"MnCmd/N18", "MnUserBootSumCheck", "ユーザブート領域サムチェック", &MnUserBootSumCheckClick},
        {"MnCmd/N18", "MnUserAreaSumCheck", "ユーザ領域サムチェック", &MnUserAreaSumCheckClick},
        {"MnCmd/N18", "MnDataSumCheck", "データ領域チェックサム", &MnDataSumCheckClick},
        {"MnCmd/N18", "MnUserBootBlankCheck", "ユーザブート領域ブランクチェック", &MnUserBootBlankCheckClick},
        {"MnCmd/N18", "MnUserAreaBlankCheck", "ユーザ領域ブランクチェック", &MnUserAreaBlankCheckClick},
        {"MnCmd/N18", "MnReadLockBitStatus", "リードロックビットステータス", &MnReadLockBitStatusClick},
        {"MnCmd/N18", "MnProgLockBit", "ロックビットプログラム", &MnProgLockBitClick},
        {"MnCmd/N18", "MnEnLockBit", "ロックビット有効", &MnEnLockBitClick},
        {"MnCmd/N18", "MnDisaLockBit", "ロックビット無効", &MnDisaLockBitClick},
        {"MnCmd", "N7", "-", &NoCommand},
        {"MnCmd", "MnIDCheck", "ＩＤチェック", &MnRX210_IDCheckClick},
        {"MnCmd", "N9", "-", &NoCommand},
        {"MnCmd", "MnCmdCheck", "コマンドチェック", &CommandCheckItem},
        {"MnConfig", "N5", "-", &NoCommand},
        {"MnConfig/OpenClose1", "Open1", "Open", &Open1Click},
        {"MnConfig/OpenClose1", "Clsoe1", "Clsoe", &Clsoe1Click},
        {"MnConfig", "Rom1", "Romバージョン取得", &RomVersionItem},
        {"MnConfig", "Boot1", "Bootモードへ", &Boot1Click},
        {"MnConfig", "MnInit", "初期化", &MnInitClick},
        {"MnConfig", "MngetInitData", "工場出荷時設定取得", &MngetInitDataClick},
        {"MnConfig", "mnSetFactInit", "工場出荷時設定", &mnSetFactInitClick},
        {"MnConfig", "N1", "-", &NoCommand},
        {"MnConfig", "MnGetPower", "パワー値の取得", &MnGetPowerClick},
    };
    AddRows(submenus, rows);
}

// Makes the caption, hint and tick agree with the folder; an empty string means that no log files
// are saved. MnLogDir must exist.
void TMainWindowMenus::ShowLogDir(const std::string& logDir) {
    const bool on = !logDir.empty();
    // The caption gets the path cut to 320 pixels, while the hint below keeps it in full.
    const QString folder = QString::fromStdString(logDir);
    // A long path is shortened in its middle, so the menu keeps its width.
    const QString shown = QFontMetrics(MnLogDir->font()).elidedText(folder, Qt::ElideMiddle, 320);
    MnLogDir->setText(on ? QStringLiteral("ログファイルを保存: ") + shown : QStringLiteral("ログファイルを保存..."));
    // Not through SetActionHint: a folder's name may hold its '|'.
    const QString hint = on ? QStringLiteral("アップデートごとのログを %1 に保存します").arg(folder)
                            : QStringLiteral("アップデートごとのログを、選んだフォルダにファイルで保存します");
    MnLogDir->setToolTip(hint);
    MnLogDir->setStatusTip(hint);
    // Also corrects the tick that a click has flipped, for instance when the folder in use did not
    // change.
    MnLogDir->setChecked(on);
}
