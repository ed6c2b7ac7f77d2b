// The peer on POSIX: a pseudo-terminal in this process, reached as COM9
// through the resolver, as the port directory's explicit entries do.
#include "LinePeer.h"
#include "PtyDevice.h"

#include <memory>

namespace {
class LocalPtyPeer : public LinePeer {
  public:
    // Reads device_, which is built first because it is declared before target_; swapping the two
    // members would break this.
    LocalPtyPeer() : target_(std::make_shared<std::string>(device_.SlavePath())) {}
    bool Ok() const { return device_.Ok() && !target_->empty(); }

    int PortNumber() const override { return 9; }
    std::function<std::string(const std::string&)> Resolver() const override {
        // The lambda shares ownership of the string, so a resolver already handed out follows a
        // later PointPortAt and stays valid after the peer is gone. Names other than COM9 resolve
        // to an empty string.
        return [target = target_](const std::string& com) { return com == "COM9" ? *target : std::string(); };
    }
    bool Write(const std::vector<uint8_t>& bytes) override { return device_.Write(bytes); }
    bool WriteAfter(uint32_t ms, const std::vector<uint8_t>& bytes) override {
        // Only schedules the write, so the true below does not tell whether the bytes went out.
        device_.WriteAfter(ms, bytes);
        return true;
    }
    std::vector<uint8_t> Read(size_t count, uint32_t ms) override { return device_.Read(count, ms); }
    PeerLine Line() override { return device_.Line(); }
    void Vanish() override { device_.Vanish(); }
    bool PointPortAt(const std::string& target) override {
        *target_ = target;
        return true;
    }

  private:
    PtyDevice device_;
    std::shared_ptr<std::string> target_;
};
} // namespace

std::unique_ptr<LinePeer> MakeLinePeer(std::string& error) {
    auto peer = std::make_unique<LocalPtyPeer>();
    // The constructor cannot report failure, so it is checked here before the peer is handed out.
    if (!peer->Ok()) {
        error = "no pseudo-terminal could be made";
        return nullptr;
    }
    return peer;
}
