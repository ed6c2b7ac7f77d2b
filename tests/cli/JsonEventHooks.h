// What the command line's update report, progress line and notice pass on to
// its run events, for the virtual-time --json tests: every notice is shown and
// answered with `answer`.
#pragma once

#include "People.h"
#include "RunEvents.h"
#include "UpdatePeople.h"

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
