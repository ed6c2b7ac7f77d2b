// What the person at a production line sees of its stations while the
// shift runs: a line per station (its state: waiting, the step of the update
// under way, the unit standing there after its update with its result) and
// a line of the shift's totals. When the stations do not fit the terminal,
// one line per state with how many stations are in it, and every station
// whose unit ended NG by name.
#pragma once

#include <string>
#include <vector>

struct TStationView {
    enum class State { Waiting, NoPort, InUse, Updating, Present, Ended } state = State::Waiting;
    std::string port;
    int unit = 1;
    std::string step;   // Updating: the step and its gauge
    int gauge = 0;
    std::string last;   // the last unit's result ("OK", "NG (ベリファイ)", "same", "stopped"); empty: none yet
    bool lastNg = false;
    int ok = 0, ng = 0, same = 0, stopped = 0;
};

// The lines to show, at most `rows` of them (0: as many as there are).
std::vector<std::string> StationBoardLines(const std::vector<TStationView>& stations, size_t rows);

// Where the lines go: the live block below the log on a terminal.
class IStationDisplay {
  public:
    virtual ~IStationDisplay() = default;
    virtual void Show(const std::vector<std::string>& lines) = 0;
    virtual void Hide() = 0; // before any other line reaches the same terminal
    virtual size_t Rows() = 0; // the terminal's height; 0: unknown
};
