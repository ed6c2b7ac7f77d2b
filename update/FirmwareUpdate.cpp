#include "FirmwareUpdate.h"
#include "BootAreaFit.h"
#include "BootCommands.h"
#include "BootConnect.h"
#include "BootFrames.h"
#include "BootProgramming.h"
#include "BootSameImage.h"
#include "EnumCom.h"
#include "ImageAccess.h"
#include "RwCommands.h"
#include "RwEeprom.h"
#include "Scan.h"
#include "Startup.h"
#include "UpdateLog.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

const char* const ProgramModeRefusedLine =
    "NG: R/Wがプログラムモードへの切替を拒否しました。設定ファイルの [Device] GuardCode "
    "が違う可能性があります";

namespace {
const char* const kNoticeCaption = "電源再投入";
const char* const kNoticeLine1 = "R/Wの電源を入れ直してください。";
const char* const kNoticeLine2 = "電源再投入後OKを押してください。";

class Sequence {
  public:
    Sequence(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& p) : w(w), c(w.Cont), u(u), p(p) {}

    void Run();

  private:
    void Log(const std::string& text) { w.AddLog(text, true); }
    // A step's line in the log, told to the record's sink as well. A step
    // that a stop cut short did not fail on its own: the stop's line stands
    // in for its NG line.
    void StepResult(const std::string& name, bool ok) {
        if (!ok && StopTaken())
            NoteStop();
        else
            Log(StepLine(name, ok));
        StepTold(name, ok);
    }
    bool StopTaken() const { return p.stop && p.stop->Taken(); }
    // The steps whose lines have a layout of their own.
    void StepTold(const std::string& name, bool ok) {
        if (p.record) p.record->StepEnded(name, ok);
        // A gauge at 100% after a failed step would read as done.
        if (!ok && c.Progress) c.Progress->SetGauge(0);
    }
    void Label1(const std::string& t) {
        if (p.result) p.result->SetLabel1(t);
    }
    void Label2(const std::string& t) {
        if (p.result) p.result->SetLabel2(t);
    }
    void Title(const std::string& t) {
        if (c.Progress) c.Progress->SetTitle(t);
    }
    void Address(const std::string& t) {
        if (c.Progress) c.Progress->SetAddressText(t);
    }
    void Texts(const std::string& label1, const std::string& title) {
        Label1(label1);
        Title(title);
        Address("");
    }
    void Pump() { c.clock.ProcessMessages(); }
    void Wait(uint32_t ms) { c.Pause(ms); }
    // The step under way, for the record and for whoever must name it
    // should the run die there.
    void Phase(const std::string& name, int32_t failCode = 0) {
        phase = name;
        if (p.record) p.record->StepStarted(name, failCode);
        Estimate(name);
    }
    // The estimate hears every step the run enters, the way back after a
    // failure too.
    void Estimate(const std::string& name) {
        if (p.estimate) p.estimate->Enter(name);
    }
    // A stop taken during the step under way ended its waits, so the step
    // failed; the run goes on to put the reader/writer back.
    void NoteStop() {
        if (!p.stop || !p.stop->Taken() || stopped) return;
        stopped = true;
        success = false;
        stoppedStep = phase;
        Log(StopLine(p.stop->Cause(), phase));
    }
    void BeginWriting();
    void BeginPuttingBack();
    // The fixed waits of the reset and the restore, with time for their commands.
    uint32_t RestoreMs() const {
        const uint32_t reset = uint32_t(std::max<int32_t>(0, w.State.Loose.ResWaitTime));
        return 2 * reset + PowerCycleSettleMs + 2 * ReopenSettleMs + 2000;
    }
    // The settings dialog stores any number it is given; a negative wait
    // would otherwise become a wait of weeks.
    void WaitAfterReset() { Wait(uint32_t(std::max<int32_t>(0, w.State.Loose.ResWaitTime))); }
    // The whole number: a port beyond one byte is refused by the opening,
    // never cut to a byte and opened as another port.
    int PortNumber() { return PortNumberOf(c.CommX1.Port); }
    // The run before ended with the port closed (so may the person from the
    // menu), while the reader/writer, or the interface board in front of it,
    // still talks at the rate it was found at. The port opens there again and
    // settles as after the start-up scan, so that this run meets the line as
    // the first one did.
    void ReopenAtFoundRate() {
        if (c.CommX1.Connected()) return;
        SetRate(w.State.Settings.BaudRate);
        if (!c.OpenPort(PortNumber())) return;
        c.RxFlush();
        Wait(ScanSettleMs);
    }
    void SetRate(int32_t bps) { c.ApplyBitRate(bps); }
    // The port closes while the person power-cycles the reader/writer, then
    // opens again at 19200 bit/s once it has come up. The notice is modal: as
    // long as it waits for OK the progress shows the notice's own step (its
    // caption and first line), not the write before it nor the restore after
    // it, which `restoring` shows once the notice has been answered.
    template <typename Then> void PowerCycleAndReopen(Then restoring) {
        c.CommX1.Close();
        Label2(kNoticeLine1);
        Texts(kNoticeCaption, "");
        PowerCycleNotice();
        restoring();
        Wait(PowerCycleSettleMs);
        SetRate(19200);
        c.OpenPort(PortNumber());
        Wait(ReopenSettleMs);
        c.RxFlush();
    }
    void PowerCycleNotice() {
        // The person's time at the notice is no time of the run's work.
        if (p.estimate) p.estimate->Hold();
        if (p.notice) p.notice->Show(kNoticeCaption, kNoticeLine1, kNoticeLine2);
        if (p.estimate) p.estimate->Release();
    }

    void Steps();
    // Up to `count` tries of a reader/writer command, the receive buffer
    // emptied before each retry; true as soon as one is accepted.
    template <typename Op> bool Attempts(int count, Op op) {
        bool ok = op() != 0;
        for (int i = 1; !ok && i < count; ++i) {
            c.RxFlush();
            ok = op() != 0;
        }
        return ok;
    }
    // One of the boot-mode steps after the connection: skipped after a
    // failure; a failure records its FailCode.
    template <typename Op> void BootStep(const char* progress, const char* name, int failCode, Op op) {
        NoteStop();
        if (!success) return;
        Phase(name, failCode);
        Texts(progress, name);
        Pump();
        success = op() != 0;
        if (!success) u.FailCode = failCode;
        StepResult(name, success);
        NoteStop();
    }
    void PrepareNormal();
    void PrepareRewriteWithIfb();
    void RestoreBitRate();
    void RestoreIfBoard();
    void Result();

    TMainWindowCore& w;
    TFlashWrRXCont& c;
    TUpdateState& u;
    const TUpdatePeople& p;
    bool success = true;
    bool rateChanged = true;
    bool ifbFlag = false;
    bool programModeRefused = false;  // the reader/writer answered program mode with a refusal
    bool readOnly = false;            // a read-only run: the area read out, nothing erased or written
    std::vector<TBootRange> userArea; // as the boot program named it
    TBootWritePlan writePlan;         // what the erase clears and the CRC check covers, from the device's answers
    std::unique_ptr<TUpdateLog> log;  // the run's log file, when one is asked for
    // The step under way; the one that ends the run NG goes into the outcome.
    std::string phase;
    uint32_t startTick = 0;
    bool stopped = false;    // a person's request stopped the run (p.stop)
    std::string stoppedStep; // the step it stopped
    std::optional<TUpdateTimeLeft> timeLeft;
};

void Sequence::Run() {
    u.FailCode = 0;
    u.Outcome = TUpdateOutcome{};
    // A read-only run writes no image, so nothing about the image stops it.
    readOnly = u.Options.ReadOnly();
    if (!readOnly && !c.ImageLoaded) {
        Log("ＲＯＭデータがありません。読み込んでから再実行してください");
        return;
    }
    // The log file hears the run from its first line; a run refused below
    // leaves none.
    if (!u.Options.logDir.empty() && u.Options.logFiles)
        log = std::make_unique<TUpdateLog>(w, *u.Options.logFiles, u.Options.logDir, c.PortLabelOf(c.CommX1.Port));
    // Before anything reaches the port: a person about to update a real
    // reader/writer must see that the built-in image is only the demo, and an
    // image whose data the ROM size's range leaves out must not be half written.
    if (!readOnly && c.ImageIsDemo) Log(DemoImageLine);
    if (const std::string outside = readOnly ? std::string() : ImageOutsideRangeLine(c); !outside.empty()) {
        Log(outside);
        return;
    }
    u.Outcome.ran = true;
    u.Outcome.port = c.PortLabelOf(c.CommX1.Port); // as the person named it
    u.Outcome.bitRate = w.State.Settings.BaudRate;
    // In re-write mode the version read at start-up is the interface board's.
    if (!c.RewriteMode) u.Outcome.romBefore = c.RomVersion;
    startTick = c.clock.GetTickCount();
    if (p.estimate) p.estimate->Begin(PlanUpdate(w, u.Options));
    success = true;
    rateChanged = true;
    ifbFlag = false;
    Log("");
    if (p.window) p.window->SetMainWindowEnabled(false);
    if (p.result) {
        p.result->Open();
        p.result->SetLabel1("");
        p.result->SetLabel2("");
        p.result->SetLabel1Size(18);
    }
    Pump();
    Label2(readOnly ? "読み出し中は、電源を切らないでください" : "書き込み中は、電源を切らないでください");
    Label1(readOnly ? "読み出し開始..." : "書き込み開始...");
    Pump();
    try {
        Steps();
    } catch (const std::exception&) {
        success = false;
    } catch (...) {
        success = false;
    }
    Result();
}

void Sequence::PrepareNormal() {
    Texts("ボーレート変更中...", "");
    ReopenAtFoundRate();
    u.SavedBaudRate = w.State.Settings.BaudRate;
    u.SavedOpMode1 = w.State.OpModes.OpMode1;
    w.State.OpModes.OpMode1 = 0;
    {
        // Whole or not at all: once the reader/writer has heard the new
        // rate, the run must know it, to put the rate back.
        const TStopHold hold(p.stop);
        rateChanged = ChangeReaderWriterBitRate(c, w.State.OpModes, 19200) != 0;
    }
    RestartIfBoard(c);
    c.RxFlush();
    SetRate(19200);
    success = c.OpenPort(PortNumber());
    Wait(ReopenSettleMs);
    if (success) {
        c.RxFlush();
        success = Attempts(2, [&] { return CheckModel(c, false); });
    }
    StepResult("ボーレート変更", success);
}

void Sequence::PrepareRewriteWithIfb() {
    Texts("IFB再書込設定中...", "再書込設定");
    ReopenAtFoundRate();
    c.RxFlush();
    {
        const TStopHold hold(p.stop); // as for the bit-rate change
        SetEspUart(c, 2, 0, 2);      // the first answer is not trusted
        ifbFlag = Attempts(2, [&] { return SetEspUart(c, 2, 0, 2); });
    }
    RestartIfBoard(c);
    c.RxFlush();
    Wait(IfbRestartSettleMs);
    SetRate(19200);
    success = c.OpenPort(PortNumber());
    RestartIfBoard(c);
    c.RxFlush();
    Wait(ReopenSettleMs);
    if (success) {
        success = SetEspSysMode(c) != 0;
        if (!success) success = SetEspSysMode(c) != 0;
    }
}

void Sequence::Steps() {
    const int fCpuProg = w.State.Loose.fCpuProg;
    // Link preparation.
    if (!c.RewriteMode) {
        Phase("ボーレート変更");
        PrepareNormal();
    } else if (w.State.IfbFound) {
        Phase("再書込設定");
        PrepareRewriteWithIfb();
    } else {
        Phase("Port Open");
        SetRate(19200);
        success = c.OpenPort(PortNumber());
    }

    c.RxFlush();
    if (!success) {
        // (after a stop its own line says why, not a port that opened fine)
        if (!StopTaken()) Log("NG: Port Open");
        StepTold("Port Open", false);
        NoteStop();
    } else if (fCpuProg == 1) {
        Title("");
        if (!c.RewriteMode) {
            EnterProgramMode(c, &programModeRefused);
            WaitAfterReset();
            c.RxFlush();
        }
    }

    if (success) {
        c.RxFlush();
        Wait(BootConnectDelayMs);
        Phase("書込設定");
        Texts("書込設定中...", "");
        Pump();
        c.RxFlush();
        const bool connected = BootConnect(c) != 0;
        // Before anything is read or erased, the device must hold every
        // address this run touches: a setting it does not fit ends the run
        // here, like a clock or a bit rate the device refuses.
        // The device's answers decide what the erase clears and what the CRC
        // check covers. A read-out covers the ROM size's range; a backup
        // whatever the erase clears.
        const bool reads = readOnly || !u.Options.backupPath.empty();
        success = connected && BootCheckAreaFit(c, {!readOnly, reads}, &userArea, &writePlan) != 0;
        StepResult("書込設定", success);
        // The refusal alone is no proof (its answer may have been damaged on
        // the line); a boot program that then does not answer is.
        if (!connected && programModeRefused) Log(ProgramModeRefusedLine);
        NoteStop();
    }
    BootStep("ID照合中...", "ID照合", 1, [&] { return BootEnterProgramState(c, fCpuProg); });
    const TUpdateOptions& options = u.Options;
    if (readOnly) {
        BootStep("読み出し中...", "読み出し", FailCodeBackup,
                 [&] { return SaveUserArea(w, options.files, options.readPath, false, c.ImageStart); });
    } else {
        // Read-only questions first: flash that already holds the image is
        // left as it is. Whatever else they find, the update goes on.
        if (options.skipSame && success) {
            Phase("同一確認");
            Texts("同一確認中...", "同一確認");
            Pump();
            u.Outcome.same = BootCheckSameImage(c, userArea, writePlan) == TSameImage::Same;
            NoteStop();
        }
    }
    if (!readOnly && !u.Outcome.same) {
        // The old firmware is in the file, on the disk, before the first
        // erase command leaves; the file holds every byte the erase clears.
        if (!options.backupPath.empty()) {
            bool saved = false; // the file is there even when a stop ends the run after it
            bool blank = false;
            BootStep("バックアップ中...", "バックアップ", FailCodeBackup, [&] {
                saved = SaveUserArea(w, options.files, options.backupPath, options.backupMayReplace,
                                     BackupStart(c, writePlan), &blank) != 0;
                return saved;
            });
            if (saved) u.Outcome.backupFile = options.backupPath;
            u.Outcome.backupBlank = saved && blank;
        }
        BeginWriting();
        BootStep("イレース中...", "イレース", 2, [&] { return BootEraseUserArea(c, fCpuProg, writePlan); });
        BootStep("ライト中...", "ライト", 3, [&] { return BootProgramUserArea(c, true, fCpuProg); });
        BootStep("ベリファイ中...", "ベリファイ", 4, [&] {
            TBootCrcCheck check;
            const int ok = CheckFlashCrc(c, writePlan, &check);
            u.Outcome.crcCompared = BootHex(check.expected, 4);
            u.Outcome.crcRange = BootRangeText({check.first, check.last});
            return ok;
        });
        if (options.verifyReadback && success) {
            BootStep("リードバック中...", "リードバック", FailCodeReadback, [&] { return ReadBackUserArea(w); });
            u.Outcome.readBack = success ? "OK" : "NG";
        }
    }

    BeginPuttingBack();
    const bool restore = (!c.RewriteMode && rateChanged) || (c.RewriteMode && ifbFlag);
    if (!c.RewriteMode && rateChanged)
        RestoreBitRate();
    else if (c.RewriteMode && ifbFlag)
        RestoreIfBoard();

    if (readOnly) {
        // Nothing was written: a reset brings the firmware back as it was. A
        // restore has sent it already (the firmware would not answer another).
        if (success && fCpuProg == 1 && !restore) {
            BootReset(c);
            WaitAfterReset();
            c.RxFlush();
        }
    } else if (success && fCpuProg == 1) {
        Phase("Get ROM Version");
        BootReset(c);
        WaitAfterReset();
        c.RxFlush();
        if (ReadRomVersion(c, false)) {
            success = true;
            u.Outcome.romAfter = c.RomVersion.substr(0, 9);
            if (w.State.Loose.fInit) {
                Phase("FLASH DATA");
                success = RestoreEepromSettings(w) != 0;
                Log(success ? "FLASH DATA : OK" : "FLASH DATA : NG");
                StepTold("FLASH DATA", success);
                Log("");
            }
            if (c.RomVersion.size() > 9) c.RomVersion.resize(9);
            Log("");
            Log("ROM Verision : " + c.RomVersion);
        } else if (!c.RewriteMode) {
            success = false;
            Log("NG : Get ROM Version");
            StepTold("Get ROM Version", false);
        }
    }
}

// The last look before the first erase command: a request that came in
// meanwhile still stops the run, with nothing erased. From here until the CRC
// answer and the reset none does.
void Sequence::BeginWriting() {
    if (!p.stop) return;
    p.stop->StopNow();
    NoteStop();
    if (!success) return;
    timeLeft.emplace(c, RestoreMs());
    // The answer names the time the progress display shows, when there is one.
    p.stop->EnterWriting([this] {
        const TUpdateEstimate::Snapshot now = p.estimate ? p.estimate->Now() : TUpdateEstimate::Snapshot{};
        return now.running ? now.msLeft : (*timeLeft)();
    });
}

// The restore puts the reader/writer back, after the write, after a failed
// step or after a stop: its waits run in full.
void Sequence::BeginPuttingBack() {
    if (!p.stop) return;
    p.stop->StopNow(); // what came during the write is answered as such
    NoteStop();
    const uint32_t from = c.clock.GetTickCount(), total = RestoreMs();
    p.stop->EnterPuttingBack([this, from, total] {
        const uint32_t spent = c.clock.GetTickCount() - from;
        return spent < total ? total - spent : 0;
    });
}

void Sequence::RestoreBitRate() {
    if (success) Phase("ボーレート復元");
    Estimate("ボーレート復元");
    BootReset(c);
    WaitAfterReset();
    PowerCycleAndReopen([this] {
        Label2("しばらくお待ちください。");
        Texts("ボーレート復元中...", "");
    });
    w.State.OpModes.OpMode1 = uint8_t(u.SavedOpMode1);
    ChangeReaderWriterBitRate(c, w.State.OpModes, u.SavedBaudRate);
    RestartIfBoard(c);
    c.RxFlush();
    SetRate(u.SavedBaudRate);
    bool restored = c.OpenPort(PortNumber());
    Wait(ReopenSettleMs);
    if (restored) restored = Attempts(3, [&] { return CheckModel(c, false); });
    StepResult("ボーレート復元", restored);
}

void Sequence::RestoreIfBoard() {
    if (success) Phase("設定復元", 6);
    Estimate("設定復元");
    BootReset(c);
    WaitAfterReset();
    c.RxFlush();
    PowerCycleAndReopen([this] {
        Label2("しばらくお待ちください。");
        Texts("IFB設定復元中...", "設定復元");
    });
    const bool restored = Attempts(2, [&] { return SetEspUart(c, 0, 0, 2); });
    RestartIfBoard(c);
    c.RxFlush();
    Wait(RescanPauseMs);
    if (restored) {
        c.CommX1.Close();
        // The reader/writer found again runs the new firmware: its version is known.
        if (ScanReaderWriter(w, p.scan, "", false, true) && !readOnly) u.Outcome.romAfter = c.RomVersion.substr(0, 9);
        Wait(RescanPauseMs);
    } else {
        u.FailCode = 6;
        success = false;
    }
}

void Sequence::Result() {
    c.ClosePort();
    if (p.estimate) p.estimate->Finish();
    u.Outcome.ok = success;
    if (!success) u.Outcome.failedStep = stopped ? stoppedStep + "（中断）" : phase;
    u.Outcome.durationMs = c.clock.GetTickCount() - startTick;
    Title("");
    if (p.result) p.result->SetLabel1Size(72);
    if (success) {
        Log(readOnly         ? "読み出しが正常に終了しました。"
            : u.Outcome.same ? "ファームウェアは既に同じでした。書き込みは行っていません。"
                             : "アップデートが正常に終了しました。");
        Log("");
        Label2(readOnly         ? "読み出しが正常に終了しました"
               : u.Outcome.same ? "ファームウェアは既に同じです（書き込みなし）"
                                : "アップデートが正常に終了しました");
        Label1("OK");
        if (p.result) p.result->SetLabel1Colour(TResultColour::Blue);
        if (p.sounds) p.sounds->Play(TSound::Ring);
        if (c.RewriteMode && !readOnly && p.commands) p.commands->SetUpdateCommandsEnabled(false);
    } else {
        Log(readOnly ? "読み出しに失敗しました。" : "アップデートに失敗しました。");
        Log("");
        Label2(readOnly ? "読み出しに失敗しました" : "アップデートに失敗しました");
        Label1("NG");
        if (p.result) p.result->SetLabel1Colour(TResultColour::Red);
        if (p.sounds) p.sounds->Play(TSound::Alarm);
        if (p.window) p.window->SetMainWindowEnabled(true);
        if (p.commands) p.commands->SetUpdateCommandsEnabled(false);
        for (const std::string& line : FailureAdvice(u.FailCode, readOnly)) Log(line);
    }
    // The file takes its name with the result before the record names it.
    if (log) {
        u.Outcome.logFile = log->Finish(UpdateResultText(u.Outcome));
        if (!u.Outcome.logFile.empty()) Log("ログファイル: " + u.Outcome.logFile);
    }
    // A read-only run is no update: it leaves no row in the update record.
    if (p.record && !readOnly) p.record->UpdateEnded(u);
    // A request that came during the last exchange is answered too.
    if (p.stop) p.stop->StopNow();
    Pump();
    if (p.result) {
        p.result->Enable();
        p.result->WaitForAcknowledge();
        p.result->Close();
    }
    Title("");
    if (c.Progress) c.Progress->SetGauge(0);
    if (p.window) p.window->SetMainWindowEnabled(true);
}
} // namespace

void RunFirmwareUpdate(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people) {
    Sequence(w, u, people).Run();
}

void TB_WriteClick(TMainWindowCore& w, TUpdateState& u, const TUpdatePeople& people) {
    u.Outcome = TUpdateOutcome{};
    if (!w.Cont.ConnectionFound) {
        ShowConnectError(w);
        return;
    }
    RunFirmwareUpdate(w, u, people);
}
