/*
 * Converts between a byte script and timed device replies, plays such replies on a simulated line,
 * and records conversations at either end of it. What DeviceTap takes down can be encoded to a
 * script, and the parsed script drives ReplyScriptDevice. Both count a chunk's delay from the
 * chunk before it, and the first chunk's from the write, so a recording replays with the same
 * spacing up to the code's rounding. RecordingBackend works on the tool's side and files what is
 * read under the latest write.
 */
#include "ReplyScript.h"

#include <algorithm>

namespace {
constexpr uint8_t FollowsBit = 0x80;
constexpr uint8_t DelayMask = 0x7F;
constexpr uint64_t StepUs = 10'000;
constexpr uint64_t PromptUs = 200;

// 0x83 and 0x03 both give 30,000 us, because the follows bit is masked off first; 0x80 gives 200
// us.
uint64_t DelayOf(uint8_t d) { return (d & DelayMask) == 0 ? PromptUs : uint64_t(d & DelayMask) * StepUs; }
// Rounds down and caps at 127 steps (1.27 s): 25,000 us becomes 2, and anything under 10,000 us
// becomes 0, which parses back as 200 us.
uint8_t DelayCode(uint64_t us) { return uint8_t(std::min<uint64_t>(DelayMask, us / StepUs)); }
} // namespace

std::vector<ScriptReply> ParseReplyScript(const uint8_t* data, size_t size) {
    std::vector<ScriptReply> replies;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t d = data[pos++];
        // A lone delay byte at the end of the input counts as a record of length 0, so every input
        // parses.
        const size_t n = pos < size ? data[pos++] : 0;
        const size_t take = std::min(n, size - pos);
        ScriptChunk chunk{DelayOf(d), std::vector<uint8_t>(data + pos, data + pos + take)};
        pos += take;
        // A follows bit on the very first record has no reply to join, so that record starts one.
        if ((d & FollowsBit) && !replies.empty())
            replies.back().push_back(std::move(chunk));
        else
            replies.push_back({std::move(chunk)});
    }
    return replies;
}

std::vector<uint8_t> EncodeReplyScript(const std::vector<ScriptReply>& replies) {
    std::vector<uint8_t> out;
    for (const ScriptReply& reply : replies) {
        // An empty reply still needs a record, or later replies would move up to earlier writes.
        // It parses back as one chunk without bytes.
        if (reply.empty()) {
            out.push_back(0);
            out.push_back(0);
            continue;
        }
        bool first = true;
        for (const ScriptChunk& chunk : reply) {
            size_t pos = 0;
            uint8_t code = DelayCode(chunk.delayUs);
            // The body runs at least once, so a chunk without bytes keeps its delay. 600 bytes
            // become records of 255, 255 and 90; the later two carry the follows bit and code 0,
            // adding 200 us each on replay.
            do {
                const size_t n = std::min<size_t>(255, chunk.bytes.size() - pos);
                out.push_back(uint8_t((first ? 0 : FollowsBit) | code));
                out.push_back(uint8_t(n));
                out.insert(out.end(), chunk.bytes.begin() + std::ptrdiff_t(pos),
                           chunk.bytes.begin() + std::ptrdiff_t(pos + n));
                pos += n;
                first = false;
                code = 0;
            } while (pos < chunk.bytes.size());
        }
    }
    return out;
}

ReplyScriptDevice::ReplyScriptDevice(DeviceLine& line, std::vector<ScriptReply> replies)
    : line_(line), replies_(std::move(replies)) {}

void ReplyScriptDevice::OnReceive(const uint8_t*, size_t, uint32_t) {
    if (next_ >= replies_.size()) {
        // Counting goes on past the script's end, so WritesHeard includes unanswered writes.
        ++next_;
        return;
    }
    uint64_t at = 0;
    for (const ScriptChunk& chunk : replies_[next_++]) {
        // Silence sends nothing but still pushes back the chunks after it.
        at += chunk.delayUs;
        if (chunk.bytes.empty()) continue;
        // The callback keeps a pointer into replies_, which must stay unchanged, and the device
        // alive, until the line has run it.
        const std::vector<uint8_t>* bytes = &chunk.bytes;
        line_.After(at, [this, bytes] {
            // Heard as sent, whatever rate the tool listens at.
            line_.SetDeviceBaud(line_.HostLine().baud);
            line_.Send(bytes->data(), bytes->size());
        });
    }
}

void DeviceTap::OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) {
    // The new reply must exist before the device is called, since the device may send from inside
    // OnReceive.
    replies.emplace_back();
    lastUs_ = wire_.NowUs();
    if (device_) device_->OnReceive(data, count, hostBaud);
}

void DeviceTap::Send(const uint8_t* data, size_t count) {
    if (!replies.empty() && wire_.HostOpen() && count > 0) {
        // What the tool hears of it, at the rate it listens at.
        std::vector<uint8_t> heard(count);
        HeardAs(data, count, wire_.DeviceBaud(), wire_.HostLine().baud, heard.data());
        const uint64_t now = wire_.NowUs();
        replies.back().push_back({now - lastUs_, std::move(heard)});
        lastUs_ = now;
    }
    wire_.Send(data, count);
}

void DeviceTap::OnHostOpen() {
    if (device_) device_->OnHostOpen();
}

void DeviceTap::OnHostClose() {
    if (device_) device_->OnHostClose();
}

RecordingBackend::RecordingBackend(std::unique_ptr<ComBackend> inner) : inner_(std::move(inner)) {
    inner_->rxChar = [this](int count) {
        if (rxChar) rxChar(count);
    };
    inner_->error = [this](unsigned errors) {
        if (error) error(errors);
    };
    inner_->lost = [this](const std::string& why) {
        if (lost) lost(why);
    };
}

bool RecordingBackend::Open(const std::string& portName, const TLineSettings& line, std::string& error) {
    return inner_->Open(portName, line, error);
}
void RecordingBackend::Close() { inner_->Close(); }
bool RecordingBackend::IsOpen() const { return inner_->IsOpen(); }
void RecordingBackend::Apply(const TLineSettings& line) { inner_->Apply(line); }
int RecordingBackend::InputCount() const { return inner_->InputCount(); }
void RecordingBackend::SetRTS(bool on) { inner_->SetRTS(on); }
void RecordingBackend::SetDTR(bool on) { inner_->SetDTR(on); }

int RecordingBackend::Write(const uint8_t* data, int count) {
    const int n = inner_->Write(data, count);
    // Only the n bytes the inner backend accepted are kept; a failed or empty write opens no
    // exchange.
    if (n > 0) exchanges.push_back({std::vector<uint8_t>(data, data + n), {}});
    return n;
}

int RecordingBackend::Read(uint8_t* data, int count) {
    const int n = inner_->Read(data, count);
    if (n > 0 && !exchanges.empty()) exchanges.back().heard.insert(exchanges.back().heard.end(), data, data + n);
    return n;
}
