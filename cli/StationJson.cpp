/*
 * Builds the JSON lines of a shift: a station's own events, a unit's update events with its number
 * added, and the closing summary. Head gives the station events and the summary their common first
 * fields, and TotalsObject gives each station and the whole shift the same set of totals.
 */
#include "StationJson.h"

namespace {
TJson Rounded(double seconds) { return double(long(seconds * 10 + 0.5)) / 10; }

TJson Head(const char* event, const std::string& port, int unit, std::chrono::system_clock::time_point t) {
    TJson o;
    o["event"] = event;
    o["time"] = UtcTimeText(t);
    o["port"] = port.empty() ? TJson(nullptr) : TJson(port);
    o["unit"] = unit;
    return o;
}

TJson TotalsObject(const TStationTotals& s) {
    const int units = s.Units();
    return {{"units", units},
            {"ok", s.ok},
            {"ng", s.ng},
            {"same", s.same},
            {"stopped", s.stopped},
            {"mean_seconds", units ? Rounded(s.seconds / units) : TJson(nullptr)},
            {"slowest_seconds", s.slowestUnit ? Rounded(s.slowestSeconds) : TJson(nullptr)},
            {"slowest_unit", s.slowestUnit ? TJson(s.slowestUnit) : TJson(nullptr)}};
}
} // namespace

std::string StationJsonLine(const char* event, const std::string& port, int unit, const TJson& fields,
                            std::chrono::system_clock::time_point t) {
    TJson o = Head(event, port, unit, t);
    for (const auto& [key, value] : fields.items()) o[key] = value;
    return JsonLine(o);
}

std::string WithUnitNumber(const std::string& line, int unit) {
    // Parsing with exceptions off marks bad input as discarded, so a line that is no object comes
    // back unchanged.
    const TJson in = TJson::parse(line, nullptr, false);
    if (in.is_discarded() || !in.is_object()) return line;
    TJson out;
    for (const auto& [key, value] : in.items()) {
        // A "unit" already in the object is dropped, so the given number replaces it.
        if (key == "unit") continue;
        out[key] = value;
        if (key == "port") out["unit"] = unit;
    }
    // Without a "port" to follow, the number goes in last.
    if (!out.contains("unit")) out["unit"] = unit;
    return JsonLine(out);
}

std::string JsonShiftLine(const std::vector<TStationTotals>& stations, int exitStatus,
                          std::chrono::system_clock::time_point t) {
    TStationTotals all;
    std::string slowestPort;
    TJson rows = TJson::array();
    for (const TStationTotals& s : stations) {
        TJson row = {{"port", s.port}};
        const TJson totals = TotalsObject(s);
        for (const auto& [key, value] : totals.items()) row[key] = value;
        rows.push_back(row);
        all.ok += s.ok;
        all.ng += s.ng;
        all.same += s.same;
        all.stopped += s.stopped;
        all.seconds += s.seconds;
        // On equal times the station listed first keeps the slowest place, and its port and unit
        // number are set together.
        if (s.slowestUnit && s.slowestSeconds > all.slowestSeconds) {
            all.slowestSeconds = s.slowestSeconds;
            all.slowestUnit = s.slowestUnit;
            slowestPort = s.port;
        }
    }
    TJson o = Head("shift", "", 0, t);
    // Replaces the 0 that Head put there.
    o["unit"] = nullptr; // the shift's own object: no one station, no one unit
    o["exit_status"] = exitStatus;
    const TJson totals = TotalsObject(all);
    for (const auto& [key, value] : totals.items()) o[key] = value;
    o["slowest_port"] = slowestPort.empty() ? TJson(nullptr) : TJson(slowestPort);
    o["stations"] = rows;
    return JsonLine(o);
}
