// The main window's menus: the menu bar, the pop-up menu and the two
// maintenance menus, each item wired to its handler.
#include "BootMenu.h"
#include "PortMenu.h"
#include "RXProgAppForm.h"
#include "RwMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
// The menu owns the separator, so callers may drop the returned pointer, as they do here. The
// object name makes it findable with findChild.
QAction* Separator(QMenu* menu, const char* name) {
    QAction* s = menu->addSeparator();
    s->setObjectName(QString::fromLatin1(name));
    return s;
}

// A menu of the menu bar or a submenu; the menu and its action carry the name.
template <typename Parent> QMenu* SubMenu(Parent* parent, const char* name, const QString& caption) {
    // A template because QMenuBar and QMenu both offer addMenu(caption) but share no base class
    // that declares it. The parent owns the new menu. Since the menu and its action get the same
    // object name, a lookup by name has to ask for the type it wants, QMenu or QAction.
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}
} // namespace

// A hint "short|long": the short part is the tool tip, the long part goes to
// the status bar; a hint without a bar is both.
void TRXProgAppForm::SetHint(QAction* action, const QString& hint) {
    // Only the first bar splits. For "終了|アプリケーションの終了" bar is 2, so left(2) gives "終了" and mid(3)
    // the rest. Without a bar indexOf gives -1 and both tips take the whole text.
    const int bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    // The status tip reaches the window as a QStatusTipEvent. The empty one sent when the pointer
    // leaves the item is caught in event(), which brings back a running scan's title.
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Adds an item whose handler runs only if the window can take a command at the moment of the
// click. The tests sit inside the connected lambda, so they see the state of that moment and not
// the state at build time. The handler is moved into the lambda and lives as long as the
// connection.
QAction* TRXProgAppForm::Item(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // cont_ is null once closeEvent has released the controller. core_ is released with it, so
    // this test also protects handlers that dereference core_.
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] {
        // One exchange at a time: a command chosen while another waits for
        // its reply would read that reply.
        if (!windowEnabled_ || !cont_ || busy_ > 0) return;
        handler();
    });
    return a;
}

// Item's test comes first, then RunBusy raises busy_ for the length of the handler. While the
// handler waits for a reply, that count turns away other commands and postpones a close.
QAction* TRXProgAppForm::CoreItem(QMenu* menu, const char* name, const QString& caption,
                                  void (*handler)(TMainWindowCore&)) {
    // core_ is read when the item is chosen. The constructor builds the menus before it creates
    // the core, so a pointer captured here would still be null.
    return Item(menu, name, caption, [this, handler] { RunBusy([this, handler] { handler(*core_); }); });
}

// Sets the menu and action pointers that the constructor and ApplyCommandStates use without a null
// test, so it has to run before either touches them.
void TRXProgAppForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    File1 = SubMenu(bar, "File1", QStringLiteral("ファイル(&F)"));
    SetHint(File1->menuAction(), QStringLiteral("ファイル関連のコマンド"));
    MnBackupWrite = File1->addAction(QStringLiteral("バックアップを保存して書き込む"));
    MnBackupWrite->setObjectName(QStringLiteral("MnBackupWrite"));
    SetHint(MnBackupWrite, QStringLiteral("書き込み前のファームウェアをファイルに保存してからアップデート"));
    // Connected directly rather than through Item: MnBackupWriteClick makes its own tests, then
    // continues into TB_WriteClick, which enters RunBusy.
    connect(MnBackupWrite, &QAction::triggered, this, &TRXProgAppForm::MnBackupWriteClick);
    MnReadback = File1->addAction(QStringLiteral("書き込み後にリードバックで照合"));
    MnReadback->setObjectName(QStringLiteral("MnReadback"));
    MnReadback->setCheckable(true);
    SetHint(MnReadback, QStringLiteral("書き込んだデータを読み戻してイメージと照合します"));
    // toggled fires on each change of the tick, by the user or by setChecked, so the option
    // follows the tick in both cases.
    connect(MnReadback, &QAction::toggled, this, [this](bool on) { update_.Options.verifyReadback = on; });
    MnSkipSame = File1->addAction(QStringLiteral("同じファームウェアは書き込まない"));
    MnSkipSame->setObjectName(QStringLiteral("MnSkipSame"));
    MnSkipSame->setCheckable(true);
    SetHint(MnSkipSame, QStringLiteral("R/WのファームウェアがこのROMデータと同じなら、消去・書き込みをせずに終わります"));
    connect(MnSkipSame, &QAction::toggled, this, [this](bool on) { update_.Options.skipSame = on; });
    MnLogDir = File1->addAction(QString());
    MnLogDir->setObjectName(QStringLiteral("MnLogDir"));
    MnLogDir->setCheckable(true);
    // triggered, not toggled: when no folder is chosen, MnLogDirClick takes the tick back with
    // setChecked(false). That emits toggled but not triggered, so the handler is not entered a
    // second time.
    connect(MnLogDir, &QAction::triggered, this, &TRXProgAppForm::MnLogDirClick);
    ShowLogDir();
    File1->addSeparator();
    FileExitItem = File1->addAction(QStringLiteral("終了(&X)"));
    FileExitItem->setObjectName(QStringLiteral("FileExitItem"));
    SetHint(FileExitItem, QStringLiteral("終了|アプリケーションの終了"));
    // This only asks for a close. During an exchange closeEvent refuses it, and RunBusy repeats it
    // once the exchange has ended.
    connect(FileExitItem, &QAction::triggered, this, &TRXProgAppForm::FileExit1Execute);

    // BuildCommandMenu fills the menu through MnCmd, so the pointer must be set first. The same
    // holds for MnConfig and BuildConfigMenu below.
    MnCmd = SubMenu(bar, "MnCmd", QStringLiteral("コマンド"));
    BuildCommandMenu();

    MnConfig = SubMenu(bar, "MnConfig", QStringLiteral("設定"));
    BuildConfigMenu();

    MnFarm = SubMenu(bar, "MnFarm", QStringLiteral("ファーム(&E)"));
    N2 = MnFarm->addAction(QStringLiteral("アップデート"));
    N2->setObjectName(QStringLiteral("N2"));
    SetHint(N2, QStringLiteral("ファームアップデート"));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    N2->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window as well ties Ctrl+U to the window itself. A disabled action
    // ignores its shortcut, so ApplyCommandStates disables N2 along with its menu.
    addAction(N2);
    connect(N2, &QAction::triggered, this, &TRXProgAppForm::TB_WriteClick);

    Help1 = SubMenu(bar, "Help1", QStringLiteral("ヘルプ(&H)"));
    SetHint(Help1->menuAction(), QStringLiteral("ヘルプトピック"));
    HelpAboutItem = Help1->addAction(QStringLiteral("バージョン情報(&A)..."));
    HelpAboutItem->setObjectName(QStringLiteral("HelpAboutItem"));
    SetHint(HelpAboutItem, QStringLiteral("バージョン情報|プログラム情報，バージョン番号，著作権の表示"));
    connect(HelpAboutItem, &QAction::triggered, this, &TRXProgAppForm::HelpAbout1Execute);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnClear = PopupMenu1->addAction(QStringLiteral("クリア"));
    MnClear->setObjectName(QStringLiteral("MnClear"));
    MnClear->setShortcut(QKeySequence(Qt::Key_F4));
    // The pop-up menu hangs on no menu bar, so F4 works only because the action also belongs to
    // the window. F9 below needs the same.
    addAction(MnClear);
    // MnClearClick does not look at busy_, so the log can be cleared while a maintenance command
    // waits. Routed through Item, it would be refused then.
    connect(MnClear, &QAction::triggered, this, &TRXProgAppForm::MnClearClick);
    Separator(PopupMenu1, "N3");
    MnProgram = PopupMenu1->addAction(QStringLiteral("書込"));
    MnProgram->setObjectName(QStringLiteral("MnProgram"));
    MnProgram->setShortcut(QKeySequence(Qt::Key_F9));
    addAction(MnProgram);
    // The tool button, Ctrl+U and F9 all end in TB_WriteClick, whose busy_ test keeps a second
    // update from starting inside the first.
    connect(MnProgram, &QAction::triggered, this, &TRXProgAppForm::TB_WriteClick);
}

// The handlers are free functions taking the core. Names are looked up in the class first, so a
// member with the same name would hide one of them; TB_WriteClick has such a pair and calls the
// free one with a leading "::".
void TRXProgAppForm::BuildCommandMenu() {
    QMenu* m = MnCmd;
    CoreItem(m, "MnBitRate", QStringLiteral("ビットレート合わせ込み"), &MnBitRateClick);
    // A local pointer is enough for the submenus: ApplyCommandStates greys out the top menu as a
    // whole, and no item in here has a shortcut that would bypass it.
    QMenu* n4 = SubMenu(m, "N4", QStringLiteral("問い合わせコマンド"));
    CoreItem(n4, "MnSupportDevice", QStringLiteral("サポートデバイス"), &MnSupportDeviceClick);
    CoreItem(n4, "MnDeviceSelect", QStringLiteral("デバイス選択"), &MnDeviceSelectClick);
    CoreItem(n4, "MnClockInfo", QStringLiteral("クロックモード問い合わせ"), &MnClockInfoClick);
    CoreItem(n4, "MnSelectClockMode", QStringLiteral("クロックモード選択"), &MnSelectClockModeClick);
    CoreItem(n4, "MnTeibaiInfo", QStringLiteral("逓倍比問い合わせ"), &MnTeibaiInfoClick);
    CoreItem(n4, "MnGetClockInfo", QStringLiteral("動作周波数問い合わせ"), &MnGetClockInfoClick);
    CoreItem(n4, "MnBootAreaInfo", QStringLiteral("ブートモード領域情報問い合わせ"), &MnBootAreaInfoClick);
    CoreItem(n4, "MnUserAreaInfo", QStringLiteral("ユーザ領域情報問い合わせ"), &MnUserAreaInfoClick);
    CoreItem(n4, "MnEraseBlockInfo", QStringLiteral("消去ブロック情報問い合わせ"), &MnEraseBlockInfoClick);
    CoreItem(n4, "MnWriteSizeinfo", QStringLiteral("書き込みサイズ問い合わせ"), &MnWriteSizeinfoClick);
    CoreItem(n4, "MnDataAreaChk", QStringLiteral("データ領域有無問い合わせ"), &MnDataAreaChkClick);
    CoreItem(n4, "MnDataAreaInfo", QStringLiteral("データ領域情報問い合わせ"), &MnDataAreaInfoClick);
    CoreItem(n4, "MnSelectBitRate", QStringLiteral("新ビットレート選択"), &MnSelectBitRateClick);
    CoreItem(n4, "MnEraseStatusSet", QStringLiteral("書き込み消去ステータス遷移"), &MnEraseStatusSetClick);
    CoreItem(n4, "MnBootProgInfo", QStringLiteral("ブートプログラムステータス問い合わせ"), &MnBootProgInfoClick);
    CoreItem(m, "MnRX210_IDCheck", QStringLiteral("ID コードチェック"), &MnRX210_IDCheckClick);
    QMenu* n18 = SubMenu(m, "N18", QStringLiteral("プログラム / イレーズホストコマンド"));
    CoreItem(n18, "MnSelUserBootArea", QStringLiteral("ユーザブート領域書き込み選択"), &MnSelUserBootAreaClick);
    CoreItem(n18, "MnSelUSerArea", QStringLiteral("ユーザ領域書き込み選択"), &MnSelUSerAreaClick);
    CoreItem(n18, "MnWrite256Bytes", QStringLiteral("256バイト書き込み"), &MnWrite256BytesClick);
    CoreItem(n18, "MnSelErase", QStringLiteral("消去選択"), &MnSelEraseClick);
    CoreItem(n18, "MnBlockErase", QStringLiteral("ブロック消去"), &MnBlockEraseClick);
    CoreItem(n18, "MnMemRead", QStringLiteral("メモリリード"), &MnMemReadClick);
    CoreItem(n18, "MnUserBootSumCheck", QStringLiteral("ユーザブート領域サムチェック"), &MnUserBootSumCheckClick);
    CoreItem(n18, "MnUserAreaSumCheck", QStringLiteral("ユーザ領域サムチェック"), &MnUserAreaSumCheckClick);
    CoreItem(n18, "MnDataSumCheck", QStringLiteral("データ領域チェックサム"), &MnDataSumCheckClick);
    CoreItem(n18, "MnUserBootBlankCheck", QStringLiteral("ユーザブート領域ブランクチェック"),
             &MnUserBootBlankCheckClick);
    CoreItem(n18, "MnUserAreaBlankCheck", QStringLiteral("ユーザ領域ブランクチェック"), &MnUserAreaBlankCheckClick);
    CoreItem(n18, "MnReadLockBitStatus", QStringLiteral("リードロックビットステータス"), &MnReadLockBitStatusClick);
    CoreItem(n18, "MnProgLockBit", QStringLiteral("ロックビットプログラム"), &MnProgLockBitClick);
    CoreItem(n18, "MnEnLockBit", QStringLiteral("ロックビット有効"), &MnEnLockBitClick);
    CoreItem(n18, "MnDisaLockBit", QStringLiteral("ロックビット無効"), &MnDisaLockBitClick);
    // The boot program has no command behind these items; they stay in the
    // menu, as technicians know it, and do nothing.
    const auto inert = [] {};
    Separator(m, "N6");
    // Item instead of CoreItem: with no core handler to run, choosing it neither raises busy_ nor
    // refreshes the command states.
    Item(m, "MnReadSts", QStringLiteral("ステータスリード"), inert);
    Item(m, "MnVer1", QStringLiteral("バージョン情報"), inert);
    Separator(m, "N7");
    Item(m, "MnErase", QStringLiteral("全イレーズ"), inert);
    Item(m, "MnClrSts", QStringLiteral("ステータスクリア"), inert);
    // Runs the same handler as MnRX210_IDCheck above, so a change to that function affects both
    // items.
    CoreItem(m, "MnIDCheck", QStringLiteral("ＩＤチェック"), &MnRX210_IDCheckClick);
    Separator(m, "N8");
    Item(m, "MnSetProgMode", QStringLiteral("プログラムモードへ移行"), inert);
    Item(m, "MnSetReStart", QStringLiteral("リスタート"), inert);
    Separator(m, "N9");
    Item(m, "MnCRC1", QStringLiteral("CRC計算"), inert);
    CoreItem(m, "MnCmdCheck", QStringLiteral("コマンドチェック"), &MnCmdCheckClick);
}

void TRXProgAppForm::BuildConfigMenu() {
    QMenu* m = MnConfig;
    // Not wrapped in RunBusy, which would count the open dialog as a running exchange and hold
    // back a close. MnSetConfigClick uses core_ and cont_ untested and relies on Item's test.
    Item(m, "MnSetConfig", QStringLiteral("環境設定..."), [this] { MnSetConfigClick(); });
    // MnSetCOMPortClick enters RunBusy itself, but only after the dialog was accepted and a port
    // chosen.
    Item(m, "MnSetCOMPort", QStringLiteral("COMポートの設定..."), [this] { MnSetCOMPortClick(); });
    Separator(m, "N5");
    QMenu* openClose = SubMenu(m, "OpenClose1", QStringLiteral("Open/Close"));
    CoreItem(openClose, "Open1", QStringLiteral("Open"), &Open1Click);
    CoreItem(openClose, "Clsoe1", QStringLiteral("Clsoe"), &Clsoe1Click);
    // If a handler throws a std::exception, RunBusy shows its text and still lowers busy_, so the
    // menus become usable again after a failed command.
    CoreItem(m, "Rom1", QStringLiteral("Romバージョン取得"), &Rom1Click);
    CoreItem(m, "Boot1", QStringLiteral("Bootモードへ"), &Boot1Click);
    CoreItem(m, "MnInit", QStringLiteral("初期化"), &MnInitClick);
    CoreItem(m, "MngetInitData", QStringLiteral("工場出荷時設定取得"), &MngetInitDataClick);
    CoreItem(m, "mnSetFactInit", QStringLiteral("工場出荷時設定"), &mnSetFactInitClick);
    Separator(m, "N1");
    CoreItem(m, "MnGetPower", QStringLiteral("パワー値の取得"), &MnGetPowerClick);
}
