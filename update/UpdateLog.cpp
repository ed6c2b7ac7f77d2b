/*
 * Copies a run's log lines to a file of its own by hooking into the controller's LogTap. The
 * constructor takes the tap's place only once the file exists; from then on a line goes to the
 * earlier tap first, then to the file. Finish, a failed append or the destructor puts the earlier
 * tap back. A null file_ means there is no file to write, and the calls then carry on without one.
 */
#include "UpdateLog.h"

namespace {
constexpr size_t MaxPortPart = 64;
constexpr const char* LineBreak = "\r\n"; // read on Windows and Linux alike
} // namespace

std::string LogFilePortPart(const std::string& port) {
    std::string p = port;
    for (const char* prefix : {"/dev/", "\\\\.\\", "//./"})
        if (p.rfind(prefix, 0) == 0) p.erase(0, std::char_traits<char>::length(prefix));
    std::string out;
    for (char ch : p) {
        // Tested byte by byte against ASCII, so a UTF-8 character becomes one '_' per byte and the
        // cut to MaxPortPart cannot split a character.
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '.' || ch == '+' || ch == '-' || ch == '_';
        out += plain ? ch : '_';
    }
    // No hidden file, no name of "." or "..".
    if (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.size() > MaxPortPart) out.resize(MaxPortPart);
    return out.empty() ? "port" : out;
}

std::string UpdateLogFileName(const std::string& stamp, const std::string& port, const std::string& result) {
    return stamp + "_" + LogFilePortPart(port) + "_" + result + ".log";
}

TUpdateLog::TUpdateLog(TMainWindowCore& w, IUpdateLogFiles& files, const std::string& folder, const std::string& port)
    : w_(w), previous_(w.Cont.LogTap), stamp_(files.LocalTimeStamp()), port_(port) {
    std::string error;
    file_ = files.Create(folder, UpdateLogFileName(stamp_, port_, "unfinished"), error);
    if (!file_) {
        w_.AddLog("ログファイルを作成できません: " + folder + " (" + error + ")。ログファイルなしで続けます", true);
        return;
    }
    w_.Cont.LogTap = this;
}

TUpdateLog::~TUpdateLog() {
    if (w_.Cont.LogTap == this) w_.Cont.LogTap = previous_;
}

// What the file holds stays, under a name that says the rest is missing.
void TUpdateLog::KeepIncomplete(const std::string& why) {
    // The file goes first, so that the line saying so is not written to it.
    if (w_.Cont.LogTap == this) w_.Cont.LogTap = previous_;
    std::string path, error;
    file_->Finish(UpdateLogFileName(stamp_, port_, "incomplete"), path, error);
    // Gone before AddLog: should that line still come back to Line, it finds no file and is not
    // appended again.
    file_.reset();
    incomplete_ = path;
    w_.AddLog("ログファイルに書き込めません (" + why + ")。ここまでを " + path + " に残し、ログファイルなしで続けます",
              true);
}

void TUpdateLog::Line(const std::string& text) {
    if (previous_) previous_->Line(text);
    if (!file_) return;
    std::string error;
    if (!file_->Append(text + LineBreak, error)) KeepIncomplete(error);
}

std::string TUpdateLog::Finish(const std::string& result) {
    if (w_.Cont.LogTap == this) w_.Cont.LogTap = previous_;
    // Also the way out of a second call, since file_ is reset below: incomplete_ is empty unless
    // an append failed.
    if (!file_) return incomplete_;
    std::string path, error;
    const bool finished = file_->Finish(UpdateLogFileName(stamp_, port_, result), path, error);
    file_.reset();
    if (!finished) w_.AddLog("ログファイルを仕上げられません: " + path + " (" + error + ")", true);
    return path;
}
