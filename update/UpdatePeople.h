// What the update sequence shows to people besides the log: the result
// dialog, the power-cycle notice, the sounds and the main window's state.
#pragma once

#include <cstdint>
#include <string>

enum class TResultColour { Default, Blue, Red };
enum class TSound { Ring, Alarm };

// The result dialog ("マイコンへの書き込み"): progress texts while the update
// runs, then the large OK/NG until the person acknowledges it.
class IResultDialog {
  public:
    virtual ~IResultDialog() = default;
    // Created and shown without being modal, disabled, both labels empty,
    // Label1 at 18 points, the 確認 button disabled.
    virtual void Open() = 0;
    virtual void SetLabel1(const std::string& text) = 0;
    virtual void SetLabel2(const std::string& text) = 0;
    virtual void SetLabel1Size(int points) = 0;
    virtual void SetLabel1Colour(TResultColour colour) = 0;
    // Brought to the front and enabled, 確認 with it.
    virtual void Enable() = 0;
    // Returns when the person pressed 確認 or the close box.
    virtual void WaitForAcknowledge() = 0;
    virtual void Close() = 0;
};

// The stay-on-top power-cycle notice; returns however it was closed.
class IPowerCycleNotice {
  public:
    virtual ~IPowerCycleNotice() = default;
    virtual void Show(const std::string& caption, const std::string& label1, const std::string& label2) = 0;
};

class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    // Plays asynchronously; never waits for the end.
    virtual void Play(TSound sound) = 0;
};

class IMainWindowState {
  public:
    virtual ~IMainWindowState() = default;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
};

struct TUpdateState;

// The update record: told once per update, OK or NG, as soon as the result
// is known (before the result dialog waits for the person).
class IUpdateRecordSink {
  public:
    virtual ~IUpdateRecordSink() = default;
    virtual void UpdateEnded(const TUpdateState& state) = 0;
    // The step the run has begun: its name as a failed step is recorded, and
    // the FailCode it sets should it fail. For whoever must write the row of
    // a run that dies there.
    virtual void StepStarted(const std::string& /*step*/, int32_t /*failCode*/) {}
    // A step's line has gone to the log: its name as the line gives it, and
    // whether it said OK. For whoever follows the run step by step.
    virtual void StepEnded(const std::string& /*step*/, bool /*ok*/) {}
};
