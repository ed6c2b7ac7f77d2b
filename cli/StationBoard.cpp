/*
 * Turns a snapshot of the stations into the text lines of the live board and keeps no state
 * between calls. The row limit picks the form: a line per station worded by StateText, or counts
 * under the coarser names of GroupOf with the NG ports listed. Both forms end in the same totals
 * line.
 */
#include "StationBoard.h"

#include <map>

namespace {
std::string StateText(const TStationView& s) {
    using S = TStationView::State;
    switch (s.state) {
    case S::Waiting: return "waiting for a unit";
    case S::NoPort: return "waiting for the port";
    case S::InUse: return "port in use by another run";
    case S::Updating: return "unit " + std::to_string(s.unit) + ": " + s.step +
                             (s.gauge > 0 ? " " + std::to_string(s.gauge) + "%" : "");
    case S::Present: return "unit " + std::to_string(s.unit) + " " + s.last + ": waiting for it to leave";
    case S::Ended: return "ended";
    }
    return {};
}

const char* GroupOf(const TStationView& s) {
    using S = TStationView::State;
    switch (s.state) {
    case S::Updating: return "updating";
    case S::Present: return "waiting for the unit to leave";
    case S::Ended: return "ended";
    // Waiting, NoPort and InUse share this group; a new state without a case of its own would be
    // counted here too.
    default: return "waiting";
    }
}
} // namespace

std::vector<std::string> StationBoardLines(const std::vector<TStationView>& stations, size_t rows) {
    int ok = 0, ng = 0, same = 0, stopped = 0;
    for (const auto& s : stations) {
        ok += s.ok;
        ng += s.ng;
        same += s.same;
        stopped += s.stopped;
    }
    const std::string totals = "shift: " + std::to_string(ok + ng + same + stopped) + " units, OK " +
                               std::to_string(ok) + ", NG " + std::to_string(ng) + ", same " + std::to_string(same) +
                               ", stopped " + std::to_string(stopped);
    std::vector<std::string> lines;
    // The extra 1 is the totals line, so 9 stations need 10 rows.
    if (rows == 0 || stations.size() + 1 <= rows) {
        for (const auto& s : stations) {
            std::string line = s.port + "  " + StateText(s);
            // StateText already shows the last result of a unit that is present.
            if (s.state != TStationView::State::Present && !s.last.empty()) line += "  (last: " + s.last + ")";
            lines.push_back(line);
        }
        lines.push_back(totals);
        return lines;
    }
    // Too many for the terminal: a line per group, the NG stations by name.
    std::map<std::string, int> groups;
    std::string ngPorts;
    for (const auto& s : stations) {
        ++groups[GroupOf(s)];
        if (s.lastNg) ngPorts += (ngPorts.empty() ? "" : ", ") + s.port;
    }
    // The map would sort by name, so this list sets the order. Its strings must match GroupOf's,
    // or a group is not shown.
    for (const char* g : {"updating", "waiting", "waiting for the unit to leave", "ended"})
        if (groups.count(g))
            lines.push_back(std::string(g) + ": " + std::to_string(groups[g]) + " of " + std::to_string(stations.size()) +
                            " stations");
    if (!ngPorts.empty()) lines.push_back("NG: " + ngPorts);
    lines.push_back(totals);
    // Lines go from the top, so the totals survive longest: five lines in 2 rows leave the NG line
    // and the totals.
    if (lines.size() > rows) lines.erase(lines.begin(), lines.begin() + long(lines.size() - rows));
    return lines;
}
