// A backend with no line behind it, for tests that never open the port, and
// a loopback-style fake that records writes and delivers bytes on request.
#pragma once

#include "ComPort.h"

#include <deque>
#include <vector>

class StubBackend : public ComBackend {
public:
    bool Open(const std::string& name, const TLineSettings& l, std::string& error) override {
        if (failOpen) {
            error = "cannot open";
            return false;
        }
        open = true;
        line = l;
        openedNames.push_back(name);
        return true;
    }
    void Close() override {
        open = false;
        ++closes;
    }
    bool IsOpen() const override { return open; }
    void Apply(const TLineSettings& l) override { line = l; }
    int Write(const uint8_t* d, int n) override {
        written.insert(written.end(), d, d + n);
        return n;
    }
    int Read(uint8_t* d, int n) override {
        int k = 0;
        while (k < n && !input.empty()) {
            d[k++] = input.front();
            input.pop_front();
        }
        return k;
    }
    int InputCount() const override { return int(input.size()); }
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}
    std::string OpenFailureReason() const override { return failOpen ? failReason : std::string(); }

    // Puts bytes into the input queue and raises the receive event.
    void Receive(const std::vector<uint8_t>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
        if (rxChar) rxChar(int(input.size()));
    }

    bool open = false;
    bool failOpen = false;
    std::string failReason; // what the backend knows of a failed open
    int closes = 0;
    TLineSettings line;
    std::vector<std::string> openedNames;
    std::vector<uint8_t> written;
    std::deque<uint8_t> input;
};
