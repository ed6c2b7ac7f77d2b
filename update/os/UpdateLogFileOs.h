// The update's log file as the operating system makes it.
//
// POSIX: created with O_CREAT|O_EXCL|O_NOFOLLOW (a file or a symbolic link at
// the name is passed over for the next name), written with write(2) line by
// line, fsync'ed at the end, then renamed with renameat2(RENAME_NOREPLACE)
// (or link(2) and unlink(2) where the file system does not know it), which
// fail when the name is taken.
// Windows: CreateFileW with CREATE_NEW, WriteFile, FlushFileBuffers, then
// MoveFileExW without MOVEFILE_REPLACE_EXISTING.
#pragma once

#include "UpdateLog.h"

#include <ctime>

class TOsUpdateLogFiles : public IUpdateLogFiles {
  public:
    std::string LocalTimeStamp() override;
    std::unique_ptr<IUpdateLogFile> Create(const std::string& folder, const std::string& name,
                                           std::string& error) override;
};

// "name-2.log" for "name.log" and 2 (the name itself for 1).
std::string NumberedLogName(const std::string& name, int n);

// The local time of `t` (localtime_r; localtime_s on Windows).
std::tm LocalTimeOf(std::time_t t);
