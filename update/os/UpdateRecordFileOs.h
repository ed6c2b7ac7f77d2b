// The update record's file as the operating system keeps it, without Qt:
// where it lives, the time its rows give, and the locked append.
//
// The folder is the one both programs have always used (Qt's application-data
// folder without the program's own name):
//   Linux: $XDG_DATA_HOME, else $HOME/.local/share (with no HOME, /.local/share),
//   Windows: the roaming application-data folder (%APPDATA%),
// then zk4update/zk4update-record.csv in it.
#pragma once

#include <string>

struct TUpdateRecord;

// <application data>/zk4update/zk4update-record.csv, absolute, in the
// system's own form (UTF-8).
std::string DefaultRecordPath();

#ifndef _WIN32
// The application-data folder the way the POSIX programs find it, from the
// values of XDG_DATA_HOME and HOME and the current folder (for a relative
// one); absolute, without "." and ".." parts or a closing "/".
std::string PosixDataFolder(const std::string& xdgDataHome, const std::string& home, const std::string& current);
#endif

// Now, as the record's "finished at" column writes it: local time with its
// offset from UTC.
std::string RecordTimestampNow();

// Appends the row of `record` to the file at `path` (UTF-8; a relative path
// is taken from the current folder), creating the folders and the file
// (byte-order mark and header row) when they do not exist yet. The file is
// locked for the append (flock; LockFileEx on Windows), so rows of programs
// writing at once never mix, and it is only ever appended to, in one write
// followed by a flush to the disk, so a crash cannot cost an earlier row; a
// row torn by an earlier crash is closed off before the new one, and the row
// takes the layout of the file's header (UpdateRecordAppendText). False with
// `error` set, naming the file, when the row could not be written.
bool AppendRecordRow(const std::string& path, const TUpdateRecord& record, std::string& error);
