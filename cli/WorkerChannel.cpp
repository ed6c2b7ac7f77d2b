#include "WorkerChannel.h"

#include "ConsoleWrite.h"
#include "StopForwarding.h"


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

void WorkerProgress::Send() {
    if (step_ == sentStep_ && gauge_ == sentGauge_) return;
    sentStep_ = step_;
    sentGauge_ = gauge_;
    EmitWorkerEvent({WorkerEvent::Progress, step_, std::to_string(gauge_)}, err_);
}

// The gauge belongs to the step that moves it (the erase, the write): a new
// step starts without a percentage.
void WorkerProgress::NewStep(const std::string& text) {
    if (text != step_) gauge_ = 0;
    step_ = text;
    Send();
}

void WorkerProgress::SetGauge(int percent) {
    TerminalProgress::SetGauge(percent);
    gauge_ = percent;
    Send();
}

void WorkerProgress::Open(const std::string& caption, const std::string& title) {
    TerminalProgress::Open(caption, title);
    NewStep(title);
}

void WorkerProgress::SetText(const std::string& text) {
    TerminalProgress::SetText(text);
    NewStep(text);
}

void WorkerProgress::SetLabel1(const std::string& text) {
    TerminalProgress::SetLabel1(text);
    NewStep(text);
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
