// What may end the link's waits early: a request to stop the run (Ctrl+C, a
// termination request), taken only where the run may stop. Where that is,
// the update decides (update/StopRule.h); the link only asks.
#pragma once

class IRunStop {
  public:
    virtual ~IRunStop() = default;
    // Asked before every frame and by every wait of the link, pass by pass:
    // true when the run stops where it stands. The exchange under way is
    // heard to its end (its frame has gone; what the device does about it
    // must be known), but no further frame leaves, and a wait that has
    // nothing of its own to hear ends at once, as a wait for a device that
    // does not answer ends at its time-out: the step under way fails.
    virtual bool StopNow() = 0;
};
