/*
 * Carries bytes between a simulated device and the port opened on it, with the delays scheduled on
 * the virtual clock. Write goes through HostWrite to the device's OnReceive; Send goes through
 * Arrive, and the latency timer if one is set, to Deliver, which queues the input and posts an
 * rxChar. Each direction keeps the time its wire becomes free. Close raises the wire's generation,
 * so device bytes still under way from the old session are dropped.
 */
#include "SimLine.h"

#include <algorithm>

SimWire::SimWire(VirtualClock& clock, uint32_t deviceBaud) : clock_(clock), deviceBaud_(deviceBaud) {}

uint64_t SimWire::TransmitUs(size_t count, uint32_t baud) const {
    if (!modelTransmission) return 0;
    return ByteTimeUs(baud, hostLine_.parity != TParityBits::prNone) * count;
}

void SimWire::After(uint64_t delayUs, std::function<void()> fn) {
    deviceDelayUs += delayUs;
    clock_.ScheduleUs(delayUs, std::move(fn));
}

void SimWire::HostWrite(const uint8_t* data, size_t count) {
    if (vanished_ || count == 0) return;
    std::vector<uint8_t> bytes(data, data + count);
    log.push_back({clock_.NowUs(), true, bytes});
    hostBytes += count;
    const uint32_t baud = hostLine_.baud;
    // A write made while earlier bytes are still on the wire starts when they end: at 1000 with
    // the wire free at 1500, 300 us of bytes arrive at 1800, so the event is scheduled 800 ahead.
    const uint64_t start = std::max(clock_.NowUs(), hostTxFreeUs_);
    const uint64_t arrive = start + TransmitUs(count, baud);
    hostTxFreeUs_ = arrive;
    clock_.ScheduleUs(arrive - clock_.NowUs(), [this, bytes = std::move(bytes), baud] {
        if (device_ && !vanished_) device_->OnReceive(bytes.data(), bytes.size(), baud);
    });
}

void SimWire::Send(const uint8_t* data, size_t count) {
    if (vanished_ || count == 0) return;
    std::vector<uint8_t> bytes(data, data + count);
    log.push_back({clock_.NowUs(), false, bytes});
    deviceBytes += count;
    const uint32_t baud = deviceBaud_;
    const uint64_t start = std::max(clock_.NowUs(), deviceTxFreeUs_);
    const uint64_t arrive = start + TransmitUs(count, baud);
    deviceTxFreeUs_ = arrive;
    // The generation tells sessions apart: if the port is closed and reopened before arrival,
    // host_ is set again, but these bytes belong to the old session and must not reach the new
    // one.
    const uint64_t gen = generation_;
    clock_.ScheduleUs(arrive - clock_.NowUs(), [this, bytes = std::move(bytes), baud, gen] {
        if (!host_ || gen != generation_ || vanished_) return; // nobody listening: the bytes are lost
        Arrive(bytes, baud);
    });
}

void SimWire::Arrive(const std::vector<uint8_t>& bytes, uint32_t baud) {
    std::vector<uint8_t> heard(bytes.size());
    HeardAs(bytes.data(), bytes.size(), baud, hostLine_.baud, heard.data());
    if (adapter_.latencyUs == 0) {
        host_->Deliver(heard);
        return;
    }
    // The adapter's UART had each byte once its bits were through.
    const uint64_t byteUs = TransmitUs(1, baud);
    // Four bytes of 100 us each that end at 1000 had their first one complete at 700. Send lets no
    // empty block through, so the subtraction cannot wrap.
    const uint64_t firstUs = clock_.NowUs() - (heard.size() - 1) * byteUs;
    for (const SimLatencyTimer::Packet& p : adapter_.Receive(firstUs, byteUs, heard.data(), heard.size()))
        host_->Deliver(p.bytes);
    ReleaseHeldWhenDue();
}

void SimWire::ReleaseHeldWhenDue() {
    const std::optional<uint64_t> due = adapter_.DueUs();
    // One event per due time is enough. When a full packet has gone out early, its old event still
    // fires, but TakeDue then finds the newer bytes not yet due, or nothing held.
    if (!due || *due == releaseAtUs_) return;
    releaseAtUs_ = *due;
    const uint64_t gen = generation_;
    clock_.ScheduleUs(*due - clock_.NowUs(), [this, gen] {
        if (!host_ || gen != generation_ || vanished_) return;
        const std::vector<uint8_t> held = adapter_.TakeDue(clock_.NowUs());
        if (!held.empty()) host_->Deliver(held);
    });
}

void SimWire::Vanish() {
    vanished_ = true;
    adapter_.Clear();
    if (host_) {
        SimComBackend* host = host_;
        std::weak_ptr<bool> alive = host->alive_;
        // The report is posted, so the host's handler does not run inside the device's own call;
        // by then the port may be closed or destroyed, hence both checks.
        clock_.Post([host, alive] {
            if (alive.expired() || !host->IsOpen()) return;
            if (host->lost)
                host->lost("the device is no longer there");
            else
                host->Close();
        });
    }
}

SimWire& SimPortHub::AddPort(const std::string& name, uint32_t deviceBaud) {
    auto& slot = wires_[name];
    slot = std::make_unique<SimWire>(clock_, deviceBaud);
    return *slot;
}

SimWire* SimPortHub::Find(const std::string& name) {
    auto it = wires_.find(name);
    return it == wires_.end() ? nullptr : it->second.get();
}

std::vector<std::string> SimPortHub::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, wire] : wires_) names.push_back(name);
    return names;
}

SimComBackend::~SimComBackend() {
    *alive_ = false;
    Close();
}

bool SimComBackend::Open(const std::string& portName, const TLineSettings& line, std::string& error) {
    if (wire_) Close();
    SimWire* wire = hub_.Find(portName);
    if (!wire || wire->Vanished()) {
        error = "no such port";
        return false;
    }
    if (wire->host_) {
        error = "port in use";
        return false;
    }
    opens.push_back(portName);
    wire_ = wire;
    wire->host_ = this;
    wire->hostLine_ = line;
    input_.clear();
    if (wire->device_) wire->device_->OnHostOpen();
    return true;
}

void SimComBackend::Close() {
    if (!wire_) return;
    SimWire* wire = wire_;
    wire_ = nullptr;
    wire->host_ = nullptr;
    wire->generation_++;
    wire->adapter_.Clear();
    // Release events of the old session do nothing, so a new due time that happens to equal the
    // old one must be scheduled again.
    wire->releaseAtUs_ = 0;
    input_.clear();
    if (wire->device_) wire->device_->OnHostClose();
}

void SimComBackend::Apply(const TLineSettings& line) {
    if (wire_) wire_->hostLine_ = line;
}

int SimComBackend::Write(const uint8_t* data, int count) {
    if (!wire_ || count <= 0) return 0;
    wire_->HostWrite(data, size_t(count));
    return count;
}

int SimComBackend::Read(uint8_t* data, int count) {
    int n = 0;
    while (n < count && !input_.empty()) {
        data[n++] = input_.front();
        input_.pop_front();
    }
    return n;
}

void SimComBackend::Deliver(const std::vector<uint8_t>& bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    PostRxChar();
}

void SimComBackend::PostRxChar() {
    if (rxPosted_) return;
    rxPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    hub_.clock().Post([this, alive] {
        if (alive.expired()) return;
        // Cleared before the handler runs, so bytes delivered during it post another event. Bytes
        // the handler leaves unread raise none until the next delivery.
        rxPosted_ = false;
        if (!input_.empty() && rxChar) rxChar(int(input_.size()));
    });
}
