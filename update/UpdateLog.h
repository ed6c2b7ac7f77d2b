// A log file per update, so that a service site can still read, weeks later,
// what happened on one reader/writer: every line the run logged, debug lines
// and hex traces included whatever the display flags say. The file is named
// by the run's start (local date and time), its port and its result, e.g.
// 20261215-103000_COM3_OK.log. It is created, without replacing any file,
// when the run begins, under the name ..._unfinished.log (what a run that
// was killed leaves behind), written line by line, and put under its final
// name, again without replacing a file, once the result is known. A log file
// never stops an update: a folder that is missing or cannot be written is
// said once in the log and the update goes on without its file. A file that
// cannot be written to its end (a disk that fills up) keeps what it holds
// under the name ..._incomplete.log, which the log, the record and the
// result name; the update goes on without writing more to it. The operating
// system's calls live in an adapter (update/os).
#pragma once

#include "MainWindowCore.h"

#include <memory>
#include <string>

// One log file being written. Without Finish it is removed when it goes.
class IUpdateLogFile {
  public:
    virtual ~IUpdateLogFile() = default;
    // Appends `text` as it is. False with `error` set when it could not be
    // written whole.
    virtual bool Append(const std::string& text, std::string& error) = 0;
    // Writes the file through to the disk and puts it under `name` in its
    // folder; a name already taken gets "-2", "-3", ... before its ".log".
    // `path` is where the file is after the call: under the new name, or
    // under its old one when it could not be renamed (false with `error`
    // set; also when the write-through failed, the file renamed all the same).
    virtual bool Finish(const std::string& name, std::string& path, std::string& error) = 0;
};

class IUpdateLogFiles {
  public:
    virtual ~IUpdateLogFiles() = default;
    // Local date and time now, "20261215-103000".
    virtual std::string LocalTimeStamp() = 0;
    // Creates `name` in `folder` (UTF-8) exclusively, without following a
    // symbolic link; a name already taken gets "-2", "-3", ... before its
    // ".log". Null with `error` set when the folder is missing or cannot be
    // written.
    virtual std::unique_ptr<IUpdateLogFile> Create(const std::string& folder, const std::string& name,
                                                   std::string& error) = 0;
};

// The port as it may stand in a file name: a device path without its "/dev/"
// (or "\\.\"), every character other than letters, digits, '.', '+', '-' and
// '_' made '_' ("/dev/pts/3" gives "pts_3"), at most 64 characters.
std::string LogFilePortPart(const std::string& port);

// "<stamp>_<port>_<result>.log".
std::string UpdateLogFileName(const std::string& stamp, const std::string& port, const std::string& result);

// The log file of one run, from its start to its result: it hears every line
// (the controller's LogTap) while it lives.
class TUpdateLog : public ILogTap {
  public:
    // Creates the file in `folder`; a failure is said (forced) in the log.
    TUpdateLog(TMainWindowCore& w, IUpdateLogFiles& files, const std::string& folder, const std::string& port);
    ~TUpdateLog() override;
    TUpdateLog(const TUpdateLog&) = delete;
    TUpdateLog& operator=(const TUpdateLog&) = delete;

    void Line(const std::string& text) override;
    // Puts the file under the name with `result` and stops hearing lines. The
    // file's path (the incomplete one's, when it could not be written to its
    // end), or empty when there is no file (a failure is said once).
    std::string Finish(const std::string& result);

  private:
    void KeepIncomplete(const std::string& why);

    TMainWindowCore& w_;
    ILogTap* previous_;
    std::unique_ptr<IUpdateLogFile> file_;
    std::string stamp_, port_;
    std::string incomplete_; // where the file that could not be written to its end stays
};
