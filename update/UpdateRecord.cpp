/*
 * Builds the text of the CSV update record and leaves reading and writing the file to the caller.
 * RecordOfUpdate gathers a run's values, UpdateRecordRow turns them into fields, and Row joins
 * these with CsvField's quoting. UpdateRecordAppendText combines them for a file whose first and
 * last bytes the caller has read: the header found there sets the column count, and a torn last
 * line is closed before the new row.
 */
#include "UpdateRecord.h"

#include "ImageCrc.h"

#include <cstdio>

const std::vector<std::string>& UpdateRecordColumns() {
    // New captions go at the end: older files are recognised by cutting this list to 14, 16 or 17
    // entries, so renaming or moving one of those would give such files full-width rows.
    static const std::vector<std::string> columns = {
        "Finished at",        "Program",           "Version",     "Port",      "Bit rate", "Model",
        "ROM version before", "ROM version after", "Image",       "Image CRC", "Result",   "FailCode",
        "Failed step",        "Duration (s)",      "Backup file", "Read-back", "Log file", "Compared CRC",
        "Backup blank"};
    return columns;
}

std::string CsvField(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char ch : text) {
        // Unsigned, because where char is signed the bytes of UTF-8 text are negative and would
        // pass for control characters.
        const auto b = static_cast<unsigned char>(ch);
        clean += (b < 0x20 || b == 0x7F) ? ' ' : ch;
    }
    const bool quote = clean.find_first_of(",\"") != std::string::npos ||
                       (!clean.empty() && (clean.front() == ' ' || clean.back() == ' '));
    if (!quote) return clean;
    std::string out = "\"";
    for (char ch : clean) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

namespace {
std::string Row(const std::vector<std::string>& fields, size_t columns) {
    std::string row;
    for (size_t i = 0; i < fields.size() && i < columns; ++i) {
        if (i) row += ',';
        row += CsvField(fields[i]);
    }
    return row + "\r\n";
}

// Texts that come from outside the tool (a device's replies, a file's name)
// must not start a spreadsheet formula when the record is opened.
std::string Inert(std::string text) {
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
        text.insert(text.begin(), '\'');
    return text;
}

// Reply texts are padded with blanks (or zero bytes) to their fixed length.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Rounds to the nearest tenth: 12350 ms gives 124 tenths, "12.4".
std::string Seconds(uint32_t ms) {
    // Whole and tenths by hand: printf's decimal point follows the locale.
    const uint32_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
} // namespace

std::string UpdateRecordHeaderRow(size_t columns) { return Row(UpdateRecordColumns(), columns); }

std::string UpdateRecordRow(const TUpdateRecord& r, size_t columns) {
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X", unsigned(r.imageCrc));
    // The fields must keep the order of UpdateRecordColumns. NG is tested before same, so a failed
    // run never reads "same"; the last column stays empty without a backup file.
    return Row({r.finishedAt, r.program, r.version, Inert(r.port), std::to_string(r.bitRate), Inert(Trimmed(r.model)),
                Inert(Trimmed(r.romBefore)), Inert(Trimmed(r.romAfter)), Inert(r.image), crc,
                !r.ok    ? "NG"
                : r.same ? "same"
                         : "OK",
                std::to_string(r.failCode), r.failedStep, Seconds(r.durationMs), Inert(r.backupFile), r.readBack,
                Inert(r.logFile), r.crcCompared.empty() ? std::string() : r.crcCompared + " (" + r.crcRange + ")",
                r.backupFile.empty() ? "" : r.backupBlank ? "blank" : "no"},
               columns);
}

std::string UpdateRecordAppendText(std::string_view head, std::string_view tail, const TUpdateRecord& r) {
    if (head.empty()) return std::string(Utf8Bom) + UpdateRecordHeaderRow() + UpdateRecordRow(r);
    if (head.substr(0, Utf8Bom.size()) == Utf8Bom) head.remove_prefix(Utf8Bom.size());
    size_t columns = UpdateRecordColumns().size();
    for (size_t earlier : UpdateRecordEarlierColumns) {
        const std::string header = UpdateRecordHeaderRow(earlier);
        // A header row ends in CR LF, so the 14-column one is no prefix of the 16-column one and
        // at most one count fits. A `head` too short to hold the whole header matches none and
        // gets the full row.
        if (head.substr(0, header.size()) == header) columns = earlier;
    }
    return RecordTailRepair(tail) + UpdateRecordRow(r, columns);
}

std::string RecordTailRepair(std::string_view tail) {
    if (tail.empty() || tail.back() == '\n') return "";
    // CsvField lets no line break into a field, so the last '\n' ends a row. `tail` has to reach
    // back that far, or earlier quotes of the torn row go uncounted.
    const size_t lineStart = tail.rfind('\n');
    const std::string_view torn = lineStart == std::string_view::npos ? tail : tail.substr(lineStart + 1);
    size_t quotes = 0;
    for (char ch : torn)
        if (ch == '"') ++quotes;
    // A doubled quote adds two, so an odd count means a field left open: 7,"a""b holds three and
    // gets a closing quote.
    return (quotes % 2 ? "\"" : "") + std::string("\r\n");
}

std::string RecordMissingLine(const std::string& path, const std::string& error) {
    return "NG: アップデート記録に書き込めませんでした（この更新の行はありません）: " + path + " (" + error + ")";
}

std::string IsoTimestamp(int64_t unixSeconds, int32_t utcOffsetSeconds) {
    const int64_t local = unixSeconds + utcOffsetSeconds;
    int64_t days = local / 86400;
    int64_t secs = local % 86400;
    // Division rounds towards zero, so times before 1970 leave a negative remainder: -1 s gives
    // day 0 and -1, corrected to day -1 and 86399, which is 23:59:59 on 1969-12-31.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const int64_t z = days + 719468;
    // Eras are 400 years of 146097 days, with years starting on 1 March so that a leap day comes
    // last. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January, whose
    // year goes up by one to 1970.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    // The sign is printed apart from the hours: -1800 s gives "-00:30", where an hour of 0 could
    // not carry it.
    const int32_t off = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld%c%02d:%02d", (long long)year,
                  (long long)month, (long long)day, (long long)(secs / 3600), (long long)(secs / 60 % 60),
                  (long long)(secs % 60), utcOffsetSeconds < 0 ? '-' : '+', int(off / 3600), int(off / 60 % 60));
    return text;
}

std::string RecordImageName(const std::string& loadedFilePath, bool builtInIsDemo) {
    if (loadedFilePath.empty()) return builtInIsDemo ? "built-in demo" : "built-in";
    const size_t slash = loadedFilePath.find_last_of("/\\");
    return slash == std::string::npos ? loadedFilePath : loadedFilePath.substr(slash + 1);
}

// finishedAt, program and version are not set here and stay empty. The CRC is worked out from the
// controller at the time of the call, so it must still hold the image the run used.
TUpdateRecord RecordOfUpdate(const TMainWindowCore& w, const TUpdateState& u, const std::string& image) {
    const TUpdateOutcome& o = u.Outcome;
    TUpdateRecord r;
    r.port = o.port;
    r.bitRate = o.bitRate;
    // Re-write mode reads no model: the reader/writer's firmware is not running.
    r.model = w.Cont.RewriteMode ? std::string() : w.Cont.ModelName;
    r.romBefore = o.romBefore;
    r.romAfter = o.romAfter;
    r.image = image;
    r.imageCrc = uint16_t(ImageCrc(w.Cont) & 0xFFFFu);
    r.ok = o.ok;
    r.same = o.same;
    r.failCode = u.FailCode;
    r.failedStep = o.failedStep;
    r.durationMs = o.durationMs;
    r.backupFile = o.backupFile;
    r.readBack = o.readBack;
    r.logFile = o.logFile;
    r.crcCompared = o.crcCompared;
    r.crcRange = o.crcRange;
    r.backupBlank = o.backupBlank;
    return r;
}
