// The file a backup goes into. A backup is the only copy of firmware that is
// about to be erased, so its file must never be lost: it is complete and on
// the disk under its name before the first erase command, it never takes the
// place of another file that nobody agreed to replace (another run's backup
// given the same name, say), and nothing planted beside it (a symbolic link at
// a temporary name) can send its bytes elsewhere. The operating system's
// calls for that live in an adapter (update/os); the core sees these
// interfaces.
#pragma once

#include <memory>
#include <string>

// One file being made: a temporary file beside the name, removed again when
// the object goes without a Commit.
class IBackupFile {
  public:
    virtual ~IBackupFile() = default;
    // Writes `content` into the temporary file, syncs it to the disk, puts it
    // under its name and syncs the folder. A file that has appeared under the
    // name meanwhile is never replaced (unless replacing was agreed at the
    // start). False with `error` set; the temporary file is gone then.
    virtual bool Commit(const std::string& content, std::string& error) = 0;
};

class IBackupFiles {
  public:
    virtual ~IBackupFiles() = default;
    // Starts a file for `path` (UTF-8): a temporary file created exclusively
    // in the same folder under a name of its own, without following a
    // symbolic link. `mayReplace`: the person agreed to replace what is under
    // `path` now. Null with `error` set when the folder does not exist or
    // cannot be written, when `path` is a folder, or when `path` exists and
    // may not be replaced.
    virtual std::unique_ptr<IBackupFile> Begin(const std::string& path, bool mayReplace, std::string& error) = 0;
};
