// Reading the user area out, in virtual time against the simulated
// reader/writer with the line's transmission time modelled at 19200 bit/s:
// the backup before an update, a read-only run, and an update with its
// read-back. Each read step is measured on its own against its floor (the
// bytes it puts on the wire at the line rate plus the device's processing
// time), and each whole run against the floor of the run (the fixed waits
// added).
#include "UpdateRig.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {
constexpr double LineRate = 19200.0;

struct Mark {
    uint64_t us = 0, slept = 0, bytes = 0, device = 0;
};

struct Span {
    double seconds = 0, floor = 0;
    uint64_t bytes = 0;
    double Ratio() const { return floor > 0 ? seconds / floor : 0; }
};

Span Between(const Mark& a, const Mark& b) {
    Span s;
    s.seconds = double(b.us - a.us) / 1e6;
    s.bytes = b.bytes - a.bytes;
    s.floor = double(b.slept - a.slept) / 1e6 + double(s.bytes) * 10.0 / LineRate + double(b.device - a.device) / 1e6;
    return s;
}

// Marks the start and the end of one step by the progress title the update
// sequence sets when a step begins (the next step's title ends it).
class StepTimer : public IMainProgress {
  public:
    StepTimer(IMainProgress& inner, std::function<Mark()> now, std::string step)
        : inner_(inner), now_(std::move(now)), step_(std::move(step)) {}
    void SetGauge(int percent) override { inner_.SetGauge(percent); }
    void SetTitle(const std::string& text) override {
        if (inStep_ && text != step_) {
            end = now_();
            inStep_ = false;
        } else if (!inStep_ && text == step_) {
            start = now_();
            inStep_ = true;
        }
        inner_.SetTitle(text);
    }
    void SetAddressText(const std::string& text) override { inner_.SetAddressText(text); }
    Mark start, end;

  private:
    IMainProgress& inner_;
    std::function<Mark()> now_;
    std::string step_;
    bool inStep_ = false;
};

struct Result {
    std::string label;
    Span step, run;
};

Result Measure(const char* what, const char* step, const std::function<void(TUpdateOptions&)>& options) {
    UpdateRig rig;
    SimReaderWriterConfig rwConfig;
    rwConfig.ifBoardPresent = true;
    RigDevice& dev = rig.AddDevice("COM1", rwConfig, {});
    dev.wire->modelTransmission = true;
    rig.CreateController();
    rig.Startup();
    auto now = [&] {
        return Mark{rig.clock.NowUs(), rig.clock.SleptUs(), dev.wire->hostBytes + dev.wire->deviceBytes,
                    dev.wire->deviceDelayUs};
    };
    StepTimer timer(rig.progress, now, step);
    rig.cont->Progress = &timer;
    options(rig.update.Options);
    const Mark before = now();
    rig.Update();
    const Mark after = now();
    Result r{rig.result.label1, Between(timer.start, timer.end), Between(before, after)};
    std::printf("%s: %s\n", what, r.label.c_str());
    std::printf("  the read step: %8.3f s, %7llu bytes on the wire, floor %8.3f s, ratio %.4f (%s)\n", r.step.seconds,
                (unsigned long long)r.step.bytes, r.step.floor, r.step.Ratio(), step);
    std::printf("  the whole run: %8.3f s, %7llu bytes on the wire, floor %8.3f s, ratio %.4f\n", r.run.seconds,
                (unsigned long long)r.run.bytes, r.run.floor, r.run.Ratio());
    return r;
}
} // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zk4bench-backup";
    // A backup never replaces a file: each run writes a name of its own.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string backup = (dir / "backup.mot").string(), read = (dir / "read.mot").string();
    bool ok = true;
    ok &= Measure("update with --backup", "バックアップ", [&](TUpdateOptions& o) { o.backupPath = backup; }).label ==
          "OK";
    ok &= Measure("--read", "読み出し", [&](TUpdateOptions& o) { o.readPath = read; }).label == "OK";
    ok &= Measure("update, --verify-readback", "リードバック", [](TUpdateOptions& o) {
              o.verifyReadback = true;
          }).label == "OK";
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
