#include "WorkerChannel.h"

#include "ConsoleWrite.h"
#include "StopForwarding.h"

#include <algorithm>


namespace {
// Starts every event line: the record separator, which no message of the
// tool holds and a terminal shows as nothing should one ever reach it.
constexpr std::string_view Marker = "\x1ezk4:";
} // namespace

std::string WorkerEvent::Encode(const std::vector<std::string>& fields) {
    std::string line(Marker);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        for (char ch : fields[i]) {
            switch (ch) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\n': line += "\\n"; break;
            case '\r': line += "\\r"; break;
            default: line += ch;
            }
        }
    }
    return line + "\n";
}

bool WorkerEvent::Decode(std::string_view line, std::vector<std::string>& fields) {
    if (line.substr(0, Marker.size()) != Marker) return false;
    fields.assign(1, std::string());
    for (size_t i = Marker.size(); i < line.size(); ++i) {
        const char ch = line[i];
        if (ch == '\t') {
            fields.emplace_back();
        } else if (ch == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            fields.back() += ch;
        }
    }
    return true;
}

void EmitWorkerEvent(const std::vector<std::string>& fields, std::FILE* err) {
    const std::string line = WorkerEvent::Encode(fields);
    ConsoleWrite(err, line);
}

void WorkerProgress::Changed() {
    const TLiveProgress p = Live();
    // The time left as the line would say it: an event every few seconds, not
    // every millisecond.
    const std::vector<std::string> fields = {WorkerEvent::Progress, p.step, std::to_string(p.stepPercent),
                                             std::to_string(p.wholePercent),
                                             p.msLeft < 0 ? "-1" : std::to_string(p.msLeft)};
    const std::string said = p.msLeft < 0 ? "" : TimeLeftText(p.msLeft);
    if (!sent_.empty() && std::equal(fields.begin(), fields.end() - 1, sent_.begin()) && sent_.back() == said) return;
    sent_.assign(fields.begin(), fields.end() - 1);
    sent_.push_back(said);
    EmitWorkerEvent(fields, err_);
}

void WorkerNotice::Show(const std::string& caption, const std::string& label1, const std::string& label2) {
    ConsoleFlushOut();
    EmitWorkerEvent({WorkerEvent::Notice, caption, label1, label2}, err_);
    if (events) events->NoticeShown(caption, label1, label2);
    // The coordinator's go (or the end of its pipe); its stop lines meanwhile
    // go to the stop rule.
    if (TWorkerInput* input = TWorkerInput::Instance())
        input->WaitForGo(meanwhile);
    else
        WaitForInputLine(meanwhile);
    if (events) events->NoticeAnswered("batch");
}
