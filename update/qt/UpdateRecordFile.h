// The update record's file: where it lives and how a row is added to it.
#pragma once

#include <QString>

#include <string>

struct TUpdateRecord;

// <the platform's application-data folder>/zk4update/zk4update-record.csv,
// one file for the desktop program and the command line alike.
QString DefaultUpdateRecordPath();

// Now, as the record's "finished at" column writes it.
std::string CurrentRecordTimestamp();

// Appends the row of `record` to the file, creating the folder and the file
// (byte-order mark and header row) when they do not exist yet. The file is
// locked for the append, so rows of programs writing at once never mix, and
// it is only ever appended to, so a crash cannot cost an earlier row; a row
// torn by an earlier crash is closed off before the new one, and the row
// takes the layout of the file's header (UpdateRecordAppendText). False with
// `error` set when the row could not be written.
bool AppendUpdateRecord(const QString& path, const TUpdateRecord& record, std::string& error);
