// How far an update has come and about how long it has left, for a progress
// display (the terminal's live line, a gauge of the whole update).
//
// The plan is this run's own work, step by step: the sequence's fixed waits
// at the settings in use (the reset wait, the reopen settles, a port to
// reopen), the exchanges of each step, and the bytes each step puts on the
// line at its rate: the image's units that hold data, a backup's or a
// read-out's range, the read-back of the written units, the same-image
// check's reads. As the run goes on the estimate follows the time it really
// takes: the step under way by its own gauge, and the later steps' line time
// by the rate the line has shown so far.
//
//   TUpdateEstimate estimate(c.clock);
//   people.estimate = &estimate;     // the sequence plans it and names its steps
//   ... progress->SetGauge(p): estimate.Gauge(p);
//   estimate.Now().wholePercent, .msLeft
#pragma once

#include "Backup.h"
#include "Clock.h"
#include "MainWindowCore.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPlannedStep {
    std::string name;     // as the sequence names the step (the record's step names)
    uint32_t fixedMs = 0; // the sequence's waits, the exchanges' turn-rounds and the device's own work
    uint32_t lineMs = 0;  // the step's bytes on the line at the rate they go at
    // The share of the step's work done when its gauge first shows each
    // percentage (101 entries); empty: the gauge is the share. (The write's
    // gauge counts every unit, and the blank ones take no time.)
    std::vector<float> workAtGauge = {};
};

// The steps an update (or a read-only run) with these options takes, in
// their order, for the controller's settings, mode and image as they are now.
std::vector<TPlannedStep> PlanUpdate(TMainWindowCore& w, const TUpdateOptions& options);

// A step whose time is mostly its bytes on the line: its pace tells the
// line's real rate.
bool LineBound(const TPlannedStep& step);

class TUpdateEstimate {
  public:
    explicit TUpdateEstimate(Clock& clock) : clock_(clock) {}

    // The run begins with this plan.
    void Begin(std::vector<TPlannedStep> plan);
    // The sequence has entered `step`. Steps of the plan before it that did
    // not run (after a failure, an image found there already) count as done;
    // a step not in the plan after the one under way is ignored.
    void Enter(const std::string& step);
    // The gauge (0-100) of the step under way.
    void Gauge(int percent);
    // The time between these two (a person at the power-cycle notice) is no
    // time of the step under way.
    void Hold();
    void Release();
    // The run has ended.
    void Finish();

    struct Snapshot {
        bool running = false; // between Begin and Finish
        std::string step;     // the step under way (a plan step's name)
        int stepPercent = -1; // its gauge; -1: it has none
        int wholePercent = 0; // 0-100; never lower than before, 100 only at the end
        uint32_t msLeft = 0;  // about how long the run has left
        uint32_t msSpent = 0; // since Begin
    };
    Snapshot Now();

    const std::vector<TPlannedStep>& Plan() const { return plan_; }

  private:
    uint32_t Ticks() const;
    // Line time as measured: the factor the planned line time is taken by.
    double LineFactor(uint32_t now) const;
    uint32_t Elapsed(uint32_t now) const; // in the step under way, without held time
    uint32_t CurrentLeft(uint32_t now, double factor) const;
    // What is left of the step under way by its own pace; false before its
    // gauge has moved far enough to tell.
    bool Paced(double& rest, uint32_t now) const;

    Clock& clock_;
    std::vector<TPlannedStep> plan_;
    int current_ = -1;
    bool running_ = false;
    bool finished_ = false;
    uint32_t begun_ = 0;
    uint32_t stepStart_ = 0;
    uint32_t heldSince_ = 0;
    bool held_ = false;
    // The share of its work done by its gauge.
    double Work(int gauge) const;

    // The gauge of the step under way: its first report, and the last
    // change, each with the time it came.
    int gauge_ = -1, firstGauge_ = -1;
    uint32_t firstGaugeTick_ = 0, gaugeTick_ = 0;
    // Done steps with line work: their measured line time against the plan.
    double measuredLineMs_ = 0, plannedLineMs_ = 0;
    int lastWhole_ = 0;
};
