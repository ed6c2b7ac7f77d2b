// A pseudo-terminal's master side as a device: what the serial backend tests
// (and zk4ptypeer, their helper under Wine) play at the far end of the line.
// It keeps the terminal's slave side open itself, as zk4sim does, so that
// the terminal outlives the tool's closes.
#pragma once

#include "LinePeer.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PtyDevice {
  public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool Ok() const { return master_ >= 0 || vanished_; }
    const std::string& SlavePath() const { return slavePath_; }

    bool Write(const std::vector<uint8_t>& bytes);
    void WriteAfter(uint32_t ms, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Read(size_t count, uint32_t ms);
    PeerLine Line();
    void Vanish();

  private:
    void JoinWriter();
    int master_ = -1;
    int slave_ = -1;
    bool vanished_ = false;
    std::string slavePath_;
    std::thread writer_;
    std::mutex mutex_;
};

// The output rate of a terminal in bit/s, also when it was set as a plain
// number (termios2); 0 when unknown.
uint32_t TerminalSpeed(int fd);
