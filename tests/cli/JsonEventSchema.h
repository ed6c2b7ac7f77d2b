// The event stream's schema as docs/json-events.md gives it: every event's
// required fields and their types. Each object of a --json run is checked
// against it, in virtual time and against the real program alike.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace jsonschema {

using Json = nlohmann::ordered_json;

// Holds one line of the event stream against a table of required fields. The types are bits, so
// Str | Null is 1 | 2 = 3 and takes a string or a null. Check parses the line, tests the fields
// common to the stream, then those Events() lists under the event's name, then the rows inside a
// summary or a shift. CheckStation starts from Check and adds the rules for a station's unit. Both
// return an empty string on success, otherwise a text for the first failure with the offending
// text in it.
enum Type : unsigned { Str = 1, Null = 2, Int = 4, Bool = 8, Num = 16, Arr = 32 };

// A field is required even where Null is among its types: null is a value, but a missing key
// fails.
struct Field {
    const char* name;
    unsigned types;
};

inline const std::map<std::string, std::vector<Field>>& Events() {
    // Built on the first call and then shared, so Check can compare find() from one call with
    // end() from another: both belong to the same map.
    static const std::map<std::string, std::vector<Field>> events = {
        {"start",
         {{"tool", Str}, {"version", Str}, {"operation", Str}, {"image_file", Str | Null}, {"image_demo", Bool | Null},
          {"image_crc", Str | Null}, {"cpu", Str}, {"rom_size", Str}, {"rewrite", Bool}, {"auto_check", Bool},
          {"skip_same", Bool}, {"verify_readback", Bool}, {"init", Bool}, {"backup_file", Str | Null},
          {"read_file", Str | Null}, {"log_dir", Str | Null}, {"record_file", Str | Null}}},
        {"found", {{"bit_rate", Int}, {"model", Str | Null}, {"rom_version", Str | Null}, {"rewrite", Bool}}},
        {"step", {{"step", Str}, {"result", Str}}},
        {"progress", {{"step", Str}, {"percent", Int}}},
        {"notice",
         {{"notice", Str}, {"caption", Str}, {"text", Str}, {"prompt", Str}, {"state", Str},
          {"answered_by", Str | Null}}},
        {"result",
         {{"operation", Str}, {"result", Str}, {"ok", Bool}, {"exit_status", Int | Null}, {"reason", Str | Null},
          {"failed_step", Str | Null}, {"advice", Str | Null}, {"rom_before", Str | Null}, {"rom_after", Str | Null},
          {"duration_ms", Int | Null}, {"backup_file", Str | Null}, {"read_file", Str | Null},
          {"read_back", Str | Null}, {"log_file", Str | Null}, {"record_file", Str | Null},
          {"record_error", Str | Null}, {"crc_compared", Str | Null}, {"crc_range", Str | Null},
          {"backup_blank", Bool | Null}}},
        {"summary",
         {{"exit_status", Int}, {"ok", Int}, {"same", Int}, {"ng", Int}, {"not_found", Int}, {"ports", Arr}}},
        // A station's own objects (--station).
        {"waiting", {{"unit", Int}, {"state", Str}}},
        {"arrived", {{"unit", Int}, {"bit_rate", Int}, {"rom_version", Str | Null}, {"unit_id", Str | Null}}},
        {"left", {{"unit", Int}, {"how", Str}}},
        {"shift",
         {{"unit", Null}, {"exit_status", Int}, {"units", Int}, {"ok", Int}, {"ng", Int}, {"same", Int},
          {"stopped", Int}, {"mean_seconds", Num | Null}, {"slowest_seconds", Num | Null}, {"slowest_unit", Int | Null},
          {"slowest_port", Str | Null}, {"stations", Arr}}},
    };
    return events;
}

// One matching bit is enough. Num also takes whole numbers, so 26 and 28.5 both pass as seconds,
// while Int refuses 28.0.
inline bool HasType(const Json& v, unsigned types) {
    return ((types & Str) && v.is_string()) || ((types & Null) && v.is_null()) ||
           ((types & Int) && v.is_number_integer()) || ((types & Bool) && v.is_boolean()) ||
           ((types & Num) && v.is_number()) || ((types & Arr) && v.is_array());
}

// Empty when `line` is one object of the schema; otherwise what is wrong.
inline std::string Check(const std::string& line, Json* parsed = nullptr) {
    // With exceptions off, a bad line gives a discarded value instead of a throw. The object is
    // const, and reading an absent key of a const object is not allowed, so each lookup below asks
    // contains() first.
    const Json o = Json::parse(line, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return "not a JSON object: " + line;
    // Filled before the fields are checked, so a caller can still look at an object that fails the
    // schema. A line that is no object leaves it untouched.
    if (parsed) *parsed = o;
    for (const Field f : {Field{"event", Str}, Field{"time", Str}, Field{"port", Str | Null}})
        if (!o.contains(f.name) || !HasType(o[f.name], f.types)) return std::string("no valid ") + f.name + ": " + line;
    const std::string time = o["time"];
    // 2026-12-15T10:30:00.123Z
    if (time.size() != 24 || time[10] != 'T' || time[19] != '.' || time[23] != 'Z') return "time " + time;
    // The loop above has shown that "event" is a string, so get cannot throw here.
    const auto it = Events().find(o["event"].get<std::string>());
    if (it == Events().end()) return "unknown event: " + line;
    for (const Field& f : it->second)
        if (!o.contains(f.name) || !HasType(o[f.name], f.types)) return std::string("field ") + f.name + ": " + line;
    // The table has already shown "ports" to be an array. A row that is no object also ends up as
    // an error, since contains() is false for it.
    if (it->first == "summary")
        for (const Json& row : o["ports"])
            for (const Field f : {Field{"port", Str}, Field{"model", Str | Null}, Field{"rom_before", Str | Null},
                                  Field{"rom_after", Str | Null}, Field{"result", Str},
                                  Field{"failed_step", Str | Null}, Field{"seconds", Num}, Field{"erased", Bool}})
                if (!row.contains(f.name) || !HasType(row[f.name], f.types))
                    return std::string("summary row field ") + f.name + ": " + line;
    // A station without a usable mean or slowest unit may say null, but its counts must be
    // integers.
    if (it->first == "shift")
        for (const Json& row : o["stations"])
            for (const Field f : {Field{"port", Str}, Field{"units", Int}, Field{"ok", Int}, Field{"ng", Int},
                                  Field{"same", Int}, Field{"stopped", Int}, Field{"mean_seconds", Num | Null},
                                  Field{"slowest_seconds", Num | Null}, Field{"slowest_unit", Int | Null}})
                if (!row.contains(f.name) || !HasType(row[f.name], f.types))
                    return std::string("shift row field ") + f.name + ": " + line;
    return {};
}

// An object of a station's stream: the schema's, and every one carries its
// unit's number right after its port (the shift's own object, null).
inline std::string CheckStation(const std::string& line, Json* parsed = nullptr) {
    Json o;
    // Parsed into a local object because the caller may pass no `parsed` and the unit rules need
    // the fields. Here the caller's object is filled only once Check has passed.
    if (std::string error = Check(line, &o); !error.empty()) return error;
    if (parsed) *parsed = o;
    // The table asks for "unit" in a station's own events only; a step or a result in the same
    // stream gets past Check without one.
    if (!o.contains("unit")) return "no unit: " + line;
    // Units count from 1, so 0 fails. The integer test stands before get<int>, which would throw
    // on a string.
    const bool shift = o["event"] == "shift";
    if (shift ? !o["unit"].is_null() : !(o["unit"].is_number_integer() && o["unit"].get<int>() >= 1))
        return "unit: " + line;
    if (!shift && !o["port"].is_string()) return "no port: " + line;
    // ordered_json keeps the keys in the order of the text, so positions can be tested. The four
    // keys are known to be there by now, so the iterator cannot run past the end.
    auto key = o.begin();
    if (key.key() != "event" || (++key).key() != "time" || (++key).key() != "port" || (++key).key() != "unit")
        return "event, time, port, unit not first: " + line;
    return {};
}

} // namespace jsonschema
