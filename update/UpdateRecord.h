// The update record: one CSV row per update (OK or NG), so that a quality
// department can tell afterwards which reader/writer got which firmware,
// when, and with what result. This part builds the row's text; the front
// ends' adapter finds the file and appends to it.
#pragma once

#include "FirmwareUpdate.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TUpdateRecord {
    std::string finishedAt; // ISO 8601 local time with its UTC offset
    std::string program;    // "zk4update" or "zk4update-cli"
    std::string version;    // the program's version
    std::string port;       // COM name
    int32_t bitRate = 0;    // the reader/writer's bit rate
    std::string model;
    std::string romBefore;
    std::string romAfter;
    std::string image; // "built-in", "built-in demo" or the loaded file's name
    uint16_t imageCrc = 0;
    bool ok = false;
    bool same = false; // OK without a write: the device already held the image ("same" in the result column)
    int32_t failCode = 0;
    std::string failedStep;
    uint32_t durationMs = 0;
    std::string backupFile; // the file that holds the firmware from before the erase; empty without one
    std::string readBack;   // "OK" or "NG" when the written units were read back; empty when they were not
    std::string logFile;    // the update's log file; empty without one
    // The CRC compared with the device's and the range it covers
    // (TUpdateOutcome); empty when none was compared.
    std::string crcCompared, crcRange;
    bool backupBlank = false; // the backup file holds an erased area, no firmware ("blank" in its column)
};

// The column captions, in row order.
const std::vector<std::string>& UpdateRecordColumns();
// How many of them the record's first files had (up to "Duration (s)"); the
// later ones were added at the end.
constexpr size_t UpdateRecordFirstColumns = 14;
// The column counts of the record's earlier headers, which files begun with
// them keep: the first columns, then those up to "Read-back".
inline constexpr size_t UpdateRecordEarlierColumns[] = {UpdateRecordFirstColumns, 16, 17};

// One field as RFC 4180 writes it: quoted (with doubled quotes) when it holds
// a comma, a quote, a blank at either end or a line break. Control
// characters become blanks, so that a row is always one line of the file.
std::string CsvField(std::string_view text);

// The header row and a record's row, each ending in CR LF; `columns` cuts
// the row to its first columns (the layout of a file begun with fewer).
std::string UpdateRecordHeaderRow(size_t columns = UpdateRecordColumns().size());
std::string UpdateRecordRow(const TUpdateRecord& r, size_t columns = UpdateRecordColumns().size());

// A file starts with the UTF-8 byte-order mark (spreadsheets take the file
// for UTF-8 only then) and the header row.
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// What goes before a new row, given the file's last bytes: nothing after a
// complete row; after a row torn by a crash, the quote it left open (if any)
// and a line break, so that the torn row stays a row of its own and the new
// one is whole.
std::string RecordTailRepair(std::string_view tail);

// What appending `r` writes to a record file whose first bytes are `head`
// and last bytes `tail` (both empty for an empty file): into an empty file
// the byte-order mark, the header and the row. Otherwise RecordTailRepair,
// then the row in the layout of the file's own header: a file begun with an
// earlier header (UpdateRecordEarlierColumns) goes on getting rows of that
// header's columns, so that every row of a file has its header's columns (a
// spreadsheet's sorting and filters, and readers that want one column count,
// keep working). Any other header gets the whole row.
std::string UpdateRecordAppendText(std::string_view head, std::string_view tail, const TUpdateRecord& r);

// The log line of a row that could not be appended to `path`: the update's
// result stands, but the record lacks it.
std::string RecordMissingLine(const std::string& path, const std::string& error);

// "2024-05-01T09:30:00+09:00": local time from the seconds since
// 1970-01-01T00:00:00Z and the offset of local time from UTC.
std::string IsoTimestamp(int64_t unixSeconds, int32_t utcOffsetSeconds);

// The image column: the loaded file's name without its folder, or the
// built-in image.
std::string RecordImageName(const std::string& loadedFilePath, bool builtInIsDemo);

// A record of the run that just ended (TUpdateState::Outcome); the model is
// the one the controller last read. Deployment values (guard code, ID codes)
// are never part of it.
TUpdateRecord RecordOfUpdate(const TMainWindowCore& w, const TUpdateState& u, const std::string& image);
