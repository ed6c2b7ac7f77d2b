// The backup file as the operating system makes it durable.
//
// POSIX: the temporary file is created with O_CREAT|O_EXCL|O_NOFOLLOW in the
// target's folder under a name no other run picks ("." + name + "." + a
// unique part + ".tmp"), written, fsync'ed, then linked under its name with
// renameat2(RENAME_NOREPLACE) (or link(2) where that is not known), which
// fail when a file is there; a replace the person agreed to is a rename(2).
// The folder is fsync'ed after.
// Windows: CreateFileW with CREATE_NEW (a symbolic link at the name is a file
// that exists), FlushFileBuffers, then MoveFileExW with MOVEFILE_WRITE_THROUGH
// (and MOVEFILE_REPLACE_EXISTING only for an agreed replace).
#pragma once

#include "BackupFile.h"

#include <functional>
#include <string>

class TOsBackupFiles : public IBackupFiles {
  public:
    // uniquePart: the part of a temporary name that sets it apart (tests
    // choose it; by default the process id and a random number). It is asked
    // again while a name is taken.
    explicit TOsBackupFiles(std::function<std::string()> uniquePart = {});

    std::unique_ptr<IBackupFile> Begin(const std::string& path, bool mayReplace, std::string& error) override;

    // The temporary name (without folder) for a file named `name` and a unique part.
    static std::string TemporaryName(const std::string& name, const std::string& unique);

  private:
    std::function<std::string()> uniquePart_;
};

// The reason given when the name is taken and may not be replaced.
extern const char* const BackupFileExistsText;
