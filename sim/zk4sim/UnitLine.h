// zk4sim as a production fixture: a line of reader/writers that come and go
// on one port. The first unit stands there at start. Once a unit's update
// has ended (after the boot program's reset, its new firmware answered the
// ROM version query, and `stayMs` more have passed) it is taken away: the
// port stays but nothing answers for `awayMs`; then the next unit is put on,
// with firmware of another version and factory data of its own. After the
// last unit the fixture stays empty (or, with `keepLast`, the last unit
// stays on it). A unit whose microcontroller runs no firmware after the
// reset (its write failed) is taken away `stuckMs` after the reset.
//
// A unit that needs a real power cycle falls silent at the boot program's
// reset, interface board and all, until PowerCycle() (SIGUSR1).
#pragma once

#include "PtyLine.h"
#include "SimBootRx.h"
#include "SimReaderWriter.h"

#include <functional>
#include <memory>
#include <string>

struct UnitLineSetup {
    int units = 1;            // how many units the line brings
    bool keepLast = false;    // the last unit is never taken away
    uint32_t stayMs = 3000;   // after the new firmware's first ROM version answer
    uint32_t awayMs = 2000;   // the fixture empty between two units
    uint32_t stuckMs = 20000; // a unit left without firmware, after its reset
    int wrongCrcUnit = 0;     // this unit's CRC command lies (0: none)
    bool needsPowerCycle = false;
};

class UnitLine {
  public:
    // `userAreaSize`: each unit's user area, ending at 0xFFFFFFFF.
    UnitLine(PtyLine& line, SimEventLoop& loop, const SimReaderWriterConfig& rw, const SimBootConfig& boot,
             const UnitLineSetup& setup, size_t userAreaSize = SimUserAreaSize);
    ~UnitLine();

    // Puts the first unit on (its flash from `flashIn` when given).
    void Start(const std::vector<uint8_t>* flashIn);
    // The power of the unit on the fixture is switched off and on.
    void PowerCycle();

    SimReaderWriter& Rw() { return *unit_->rw; }
    SimFlash& Flash() { return unit_->flash; }
    int UnitNumber() const { return number_; }
    // Hears each reset of the boot program (after the unit's own handling).
    std::function<void()> onReset;
    // Sets up each unit as it is put on (its faults, say).
    std::function<void(SimReaderWriter&)> prepare;
    // Hears a unit put on (true) and taken away (false).
    std::function<void(bool)> onPresence;
    // Said on standard error as units come and go.
    std::function<void(const std::string&)> say;

  private:
    struct Unit {
        SimFlash flash;
        std::unique_ptr<SimBootRx> boot;
        std::unique_ptr<SimReaderWriter> rw;
    };
    void PutOn(int number, const std::vector<uint8_t>* flashIn);
    void Check();
    void TakeAway();

    PtyLine& line_;
    SimEventLoop& loop_;
    SimReaderWriterConfig rw_;
    SimBootConfig boot_;
    UnitLineSetup setup_;
    size_t userAreaSize_;
    std::unique_ptr<Unit> unit_;
    int number_ = 0;
    bool reset_ = false;       // the boot program reset this unit
    bool leaving_ = false;     // its taking away is set
    bool off_ = false;         // waits for a power cycle
    size_t seenChecked_ = 0;
    SimEventLoop::TimerId check_ = 0, leave_ = 0;
};
