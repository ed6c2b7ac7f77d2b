// What the command line's update report, progress line and notice pass on to
// its run events, for the virtual-time --json tests: every notice is shown and
// answered with `answer`; and one update on a rig told to the run events as
// the command line tells them.
#pragma once

#include "FirmwareUpdate.h"
#include "People.h"
#include "RunEvents.h"
#include "UpdatePeople.h"
#include "UpdateRig.h"

#include <string>
#include <utility>

struct JsonEventHooks : IUpdateRecordSink, IMainProgress, IPowerCycleNotice {
    JsonEventHooks(IRunEvents& e, std::string a) : events(e), answer(std::move(a)) {}
    void UpdateEnded(const TUpdateState&) override { events.RecordWritten("/rec/zk4update-record.csv", ""); }
    void StepStarted(const std::string& step, int32_t) override { events.StepStarted(step); }
    void StepEnded(const std::string& step, bool ok) override { events.StepEnded(step, ok); }
    void SetGauge(int percent) override { events.Gauge(percent); }
    void SetTitle(const std::string&) override {}
    void SetAddressText(const std::string&) override {}
    void Show(const std::string& caption, const std::string& l1, const std::string& l2) override {
        events.NoticeShown(caption, l1, l2);
        events.NoticeAnswered(answer);
    }
    IRunEvents& events;
    std::string answer;
};

// The run's start, the start-up connection, what it found and the update,
// told to `events` with `hooks` as the update's people. The controller keeps
// reporting its progress to `hooks`: they must live to the run's end.
inline void UpdateTelling(UpdateRig& rig, IRunEvents& events, JsonEventHooks& hooks) {
    events.RunStarted(*rig.cont);
    rig.Startup();
    events.Found(*rig.cont);
    rig.cont->Progress = &hooks;
    TUpdatePeople people = rig.UpdatePeople();
    people.notice = &hooks;
    people.record = &hooks;
    RunFirmwareUpdate(*rig.win, rig.update, people);
}
