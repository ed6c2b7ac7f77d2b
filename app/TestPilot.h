// A pilot for end-to-end runs and screenshots, switched on only by the
// environment variable ZK4_AUTOPILOT: it presses Open in the port dialog,
// then アップデート, OK in the power-cycle notice and 確認 in the result,
// and ends the program with 0 for an OK result, 1 for NG. With
// ZK4_AUTOPILOT_SHOTS=<folder> it saves pictures of the windows on the way
// (with the maintenance menus it also opens the settings dialog, and it
// opens the backup's save dialog and answers it with キャンセル).
// With ZK4_AUTOPILOT_CLOSE=scan it closes the main window during the first
// attempt of the start-up scan, as a person's close box would, and lets the
// program end by itself; with =update it does the same while the update
// writes, and still answers the notice and the result on the way; with
// =sigterm it sends the program SIGTERM there instead, as a logout does; with
// =port it answers the port dialog with キャンセル; =rewrite-update is
// =update with re-write mode chosen in the port dialog; with =cancel it presses
// the scan window's キャンセル at the scan's second attempt, then runs a
// maintenance command and opens the ファイル menu. A person using the tool
// never meets it.
#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;
class TRXProgAppForm;

class TestPilot : public QObject {
    Q_OBJECT
  public:
    explicit TestPilot(TRXProgAppForm& window);

    static bool Wanted();

  private:
    enum class Phase { Startup, Ready, Settings, SaveDialog, Updating, Done };

    void Tick();
    void CancelScanTick();
    void Shot(const QString& name);
    void Finish(int code, const QString& why);
    static QWidget* Visible(const char* objectName);

    TRXProgAppForm& window_;
    QTimer* timer_;
    Phase phase_ = Phase::Startup;
    QString shots_;
    QString result_;
    bool settingsDone_ = false;
    int settingsTicks_ = 0;
    bool saveDialogDone_ = false;
    int saveDialogTicks_ = 0;
    bool updateShot_ = false;
    bool noticeShot_ = false;
    int noticeTicks_ = 0;
    bool portShot_ = false;
    bool scanMessageShot_ = false;
    int scanMessageTicks_ = 0;
    bool closeDuringScan_ = false;
    bool closeDuringUpdate_ = false;
    bool termDuringUpdate_ = false;
    bool cancelPortDialog_ = false;
    bool cancelScan_ = false;
    bool rewriteMode_ = false;
    bool restoreShot_ = false;
    bool logShot_ = false;
    bool commandDone_ = false;
    int cancelTicks_ = 0;
    int menuTicks_ = 0;
    int closeAskedTicks_ = -1; // ticks since the close was asked for; -1 before
    int seenPortDialog_ = 0;
};
