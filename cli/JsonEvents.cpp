#include "JsonEvents.h"

#include "FirmwareUpdate.h"
#include "FlashWrRXCont.h"
#include "ImageCrc.h"

#include <cstdio>

namespace {
// Reply texts are padded to their fixed length.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// A text, or null where there is none.
TJson TextOrNull(const std::string& text) { return text.empty() ? TJson(nullptr) : TJson(text); }

// `digits` is a minimum, filled with zeros: 0x1A2 with 4 digits gives "01A2".
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, unsigned(value));
    return text;
}

// The three common keys are set before the event's own fields. A field with one of those names
// would overwrite the common value.
void Emit(const TJsonRunEvents::Writer& write, const char* event, const std::string& port,
          std::chrono::system_clock::time_point t, const TJson& fields) {
    TJson o;
    o["event"] = event;
    o["time"] = UtcTimeText(t);
    o["port"] = TextOrNull(port);
    for (const auto& [key, value] : fields.items()) o[key] = value;
    write(JsonLine(o));
}
} // namespace

std::string UtcTimeText(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // floor rounds down for times before 1970 as well, so ms - day is never negative. 90123004 ms
    // after the epoch is day 1 plus 3723004 ms, which gives "1970-01-02T01:02:03.004Z".
    const auto ms = floor<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{ms - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  int(clock.seconds().count()), int(clock.subseconds().count()));
    return text;
}

std::string JsonLine(const TJson& object) {
    // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
    // the added one is the only one. With `replace`, bytes that are not UTF-8 become a replacement
    // character; the default handler would throw.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

TJsonRunEvents::TJsonRunEvents(TJsonRunInfo info, Writer write)
    : info_(std::move(info)), write_(std::move(write)), port_(info_.port) {}

uint32_t TJsonRunEvents::Ticks() const {
    if (ticks) return ticks();
    using namespace std::chrono;
    // The 32-bit count wraps after about 49 days. Gauge only uses unsigned differences, which
    // survive the wrap: from 4294967290 to 10 is 16 ms.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The leading :: reaches the free function; the bare name would find this member again.
void TJsonRunEvents::Emit(const char* event, const TJson& fields) {
    ::Emit(write_, event, port_, now ? now() : std::chrono::system_clock::now(), fields);
}

// The image's CRC once it is loaded; without `c` (a run refused before the
// image was read) the image is named alone.
void TJsonRunEvents::Start(TFlashWrRXCont* c) {
    // RunStarted and RunEnded both come through here, and the first call decides what the start
    // line says.
    if (started_) return;
    started_ = true;
    const bool loaded = c && c->ImageLoaded;
    TJson f;
    f["tool"] = info_.tool;
    f["version"] = info_.version;
    f["operation"] = info_.readOnly ? "read" : "update";
    f["image_file"] = TextOrNull(info_.imageFile);
    f["image_demo"] = loaded ? TJson(c->ImageIsDemo) : TJson(nullptr);
    // The CRC is written as a string of four hex digits, so leading zeros are kept.
    f["image_crc"] = loaded ? TJson(Hex(ImageCrc(*c) & 0xFFFFu, 4)) : TJson(nullptr);
    f["cpu"] = info_.cpu;
    f["rom_size"] = info_.romSize;
    f["rewrite"] = info_.rewrite;
    f["auto_check"] = info_.autoCheck;
    f["skip_same"] = info_.skipSame;
    f["verify_readback"] = info_.verifyReadback;
    f["init"] = info_.init;
    f["backup_file"] = TextOrNull(info_.backupFile);
    f["read_file"] = TextOrNull(info_.readFile);
    f["log_dir"] = TextOrNull(info_.logDir);
    f["record_file"] = info_.readOnly ? TJson(nullptr) : TextOrNull(info_.recordFile);
    Emit("start", f);
}

void TJsonRunEvents::RunStarted(TFlashWrRXCont& c) { Start(&c); }

void TJsonRunEvents::Found(TFlashWrRXCont& c) {
    // From here on the events carry the label of the controller's port instead of the one given at
    // construction.
    port_ = c.PortLabelOf(c.CommX1.Port);
    // In re-write mode what answered at start-up is the interface board, or nothing.
    Emit("found", {{"bit_rate", c.Settings.BaudRate},
                   {"model", c.RewriteMode ? TJson(nullptr) : TextOrNull(Trimmed(c.ModelName))},
                   {"rom_version", c.RewriteMode ? TJson(nullptr) : TextOrNull(Trimmed(c.RomVersion))},
                   {"rewrite", c.RewriteMode}});
}

void TJsonRunEvents::Progress(int percent) {
    // Noted for Gauge, which compares the next value and time with the last ones sent.
    percent_ = percent;
    sentForStep_ = true;
    sentAt_ = Ticks();
    Emit("progress", {{"step", step_}, {"percent", percent}});
}

void TJsonRunEvents::StepStarted(const std::string& step) {
    step_ = step;
    // Sent without regard to the interval, so each step opens with a line at 0 percent.
    Progress(0);
}

void TJsonRunEvents::StepEnded(const std::string& step, bool ok) {
    Emit("step", {{"step", step}, {"result", ok ? "OK" : "NG"}});
}

// The gauge moves with every unit written; a line controller wants to know
// how far, not every unit.
void TJsonRunEvents::Gauge(int percent) {
    // Nothing is sent before the first step, for a repeated value, or for 0, which StepStarted has
    // already sent.
    if (step_.empty() || percent <= 0 || percent == percent_) return;
    // A value inside the interval is dropped, not sent later, so a step can end without a line for
    // 100; the "step" event marks its end.
    if (sentForStep_ && Ticks() - sentAt_ < ProgressIntervalMs) return;
    Progress(percent);
}

void TJsonRunEvents::NoticeShown(const std::string& caption, const std::string& line1, const std::string& line2) {
    // Kept so that the answer repeats the same caption and text as the notice it belongs to.
    notice_ = {{"notice", "power_cycle"}, {"caption", caption}, {"text", line1}, {"prompt", line2}};
    TJson f = notice_;
    f["state"] = "shown";
    f["answered_by"] = nullptr;
    Emit("notice", f);
}

void TJsonRunEvents::NoticeAnswered(const std::string& by) {
    TJson f = notice_;
    f["state"] = "answered";
    f["answered_by"] = by;
    Emit("notice", f);
}

void TJsonRunEvents::RecordWritten(const std::string& file, const std::string& error) {
    recordTold_ = true;
    recordFile_ = file;
    recordError_ = error;
}

void TJsonRunEvents::RunEnded(int exitStatus, const std::string& reason, const TUpdateState* update) {
    if (ended_) return;
    Start(nullptr);
    ended_ = true;
    const TUpdateOutcome* o = update && update->Outcome.ran ? &update->Outcome : nullptr;
    const bool ok = exitStatus == 0;
    TJson f;
    f["operation"] = info_.readOnly ? "read" : "update";
    f["result"] = !ok ? "NG" : o && o->same ? "same" : "OK";
    f["ok"] = ok;
    f["exit_status"] = exitStatus;
    f["reason"] = ok ? TJson(nullptr) : TextOrNull(reason.empty() ? RunEndReason::StepFailed : reason);
    f["failed_step"] = o && !ok ? TextOrNull(o->failedStep) : TJson(nullptr);
    // The advice the log gave after the run's NG.
    f["advice"] = o && !ok ? TJson(FailureAdviceKey(update->FailCode)) : TJson(nullptr);
    f["rom_before"] = o ? TextOrNull(Trimmed(o->romBefore)) : TJson(nullptr);
    f["rom_after"] = o ? TextOrNull(Trimmed(o->romAfter)) : TJson(nullptr);
    f["duration_ms"] = o ? TJson(o->durationMs) : TJson(nullptr);
    f["backup_file"] = o ? TextOrNull(o->backupFile) : TJson(nullptr);
    f["read_file"] = info_.readOnly && ok ? TextOrNull(info_.readFile) : TJson(nullptr);
    f["read_back"] = o ? TextOrNull(o->readBack) : TJson(nullptr);
    f["log_file"] = o ? TextOrNull(o->logFile) : TJson(nullptr);
    f["record_file"] = recordTold_ && recordError_.empty() ? TextOrNull(recordFile_) : TJson(nullptr);
    f["record_error"] = recordTold_ ? TextOrNull(recordError_) : TJson(nullptr);
    // The CRC compared with the device's, and the device's range it covers.
    f["crc_compared"] = o ? TextOrNull(o->crcCompared) : TJson(nullptr);
    f["crc_range"] = o ? TextOrNull(o->crcRange) : TJson(nullptr);
    // A backup that read an erased area holds no firmware: no way back.
    f["backup_blank"] = o && !o->backupFile.empty() ? TJson(o->backupBlank) : TJson(nullptr);
    Emit("result", f);
}

// --- several ports ------------------------------------------------------------

bool JsonLineForPort(std::string_view line, const std::string& port, std::string& out, bool& isResult) {
    // The last argument turns exceptions off: text that is not JSON comes back as discarded. On
    // false, `out` and `isResult` are left as they were.
    TJson o = TJson::parse(line.begin(), line.end(), nullptr, false);
    if (o.is_discarded() || !o.is_object()) return false;
    o["port"] = port;
    // contains comes first because [] on a missing key would add it to the object that is written
    // out.
    isResult = o.contains("event") && o["event"] == "result";
    out = JsonLine(o);
    return true;
}

std::string JsonLostWorkerLine(const std::string& port, const std::string& reason, int exitStatus,
                               const std::string& failedStep, std::chrono::system_clock::time_point t,
                               const std::string& recordFile, const std::string& recordError) {
    std::string line;
    Emit([&](const std::string& l) { line = l; }, "result", port, t,
         {{"operation", "update"}, {"result", "NG"}, {"ok", false},
          {"exit_status", exitStatus < 0 ? TJson(nullptr) : TJson(exitStatus)},
          {"reason", reason}, {"failed_step", TextOrNull(failedStep)}, {"advice", nullptr},
          {"rom_before", nullptr}, {"rom_after", nullptr}, {"duration_ms", nullptr}, {"backup_file", nullptr},
          {"read_file", nullptr}, {"read_back", nullptr}, {"log_file", nullptr},
          {"record_file", recordError.empty() ? TextOrNull(recordFile) : TJson(nullptr)},
          {"record_error", TextOrNull(recordError)}, {"crc_compared", nullptr}, {"crc_range", nullptr},
          {"backup_blank", nullptr}});
    return line;
}

std::string JsonSummaryLine(const std::vector<TJsonBatchRow>& rows, int exitStatus,
                            std::chrono::system_clock::time_point t) {
    TJson ports = TJson::array();
    int ok = 0, same = 0, ng = 0, notFound = 0;
    for (const TJsonBatchRow& r : rows) {
        ok += r.result == "OK";
        same += r.result == "same";
        ng += r.result == "NG";
        notFound += r.result == "not_found";
        ports.push_back({{"port", r.port},
                         {"model", TextOrNull(Trimmed(r.model))},
                         {"rom_before", TextOrNull(Trimmed(r.romBefore))},
                         {"rom_after", TextOrNull(Trimmed(r.romAfter))},
                         {"result", r.result},
                         {"failed_step", TextOrNull(r.failedStep)},
                         {"seconds", double(long(r.seconds * 10 + 0.5)) / 10},
                         {"erased", r.erased}});
    }
    std::string line;
    // The batch's own object: no one port.
    Emit([&](const std::string& l) { line = l; }, "summary", "", t,
         {{"exit_status", exitStatus}, {"ok", ok}, {"same", same}, {"ng", ng}, {"not_found", notFound},
          {"ports", ports}});
    return line;
}
