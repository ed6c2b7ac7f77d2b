// The update record's file for the programs built with Qt: the same folder,
// time and locked append as the command line's (UpdateRecordFileOs.h), with
// paths as QStrings.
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
// (byte-order mark and header row) when they do not exist yet, under a lock;
// see UpdateRecordFileOs.h. False with `error` set when the row could not be
// written.
bool AppendUpdateRecord(const QString& path, const TUpdateRecord& record, std::string& error);
