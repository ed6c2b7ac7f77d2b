// A device that answers from a script: what the fuzz targets put at the other
// end of the line. Every write of the tool is answered with the script's next
// reply, so a fuzz input decides what the tool hears, and when, exchange by
// exchange. The same format is written by the seed maker from what the tool
// heard from the simulated devices.
//
// Script format, one record after the other:
//   d n byte[n]
//   d bit 7: this record belongs to the same write as the one before it (it
//            follows that one); clear: it starts the answer to the next write
//   d bits 0-6: delay before the bytes leave the device, from the write (or
//            from the record before it): 0 = 0.2 ms, k = k * 10 ms
//   n: number of bytes; a record of 0 bytes is silence
// A write after the last record gets no answer.
#pragma once

#include "ComPort.h"
#include "DeviceLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ScriptChunk {
    uint64_t delayUs = 0; // after the write, or after the chunk before it
    std::vector<uint8_t> bytes;
};
using ScriptReply = std::vector<ScriptChunk>; // the answer to one write

// Reads a script; a record cut short at the end keeps the bytes there are.
std::vector<ScriptReply> ParseReplyScript(const uint8_t* data, size_t size);
// Writes a script (the inverse of ParseReplyScript up to the delays' 10 ms
// steps; chunks longer than 255 bytes are split).
std::vector<uint8_t> EncodeReplyScript(const std::vector<ScriptReply>& replies);

// The device: answers the k-th write with the k-th reply, at the rate the
// tool is listening at (the script decides what the tool hears).
class ReplyScriptDevice : public SimDevice {
  public:
    ReplyScriptDevice(DeviceLine& line, std::vector<ScriptReply> replies);
    void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) override;
    size_t WritesHeard() const { return next_; }

  private:
    DeviceLine& line_;
    std::vector<ScriptReply> replies_;
    size_t next_ = 0;
};

// The device end of a line with a device of the caller's behind it (a
// simulated one), keeping what the device heard and what it sent, with the
// virtual time: the seed maker's record of a conversation, which becomes a
// script. Each reply is timed from the moment its write arrived, as the
// scripted device times it. Bytes the device sends before the first write
// belong to no write and are dropped.
class DeviceTap : public DeviceLine, public SimDevice {
  public:
    explicit DeviceTap(DeviceLine& wire) : wire_(wire) {}
    void SetDevice(SimDevice* device) { device_ = device; }

    // DeviceLine, for the device
    uint64_t NowUs() override { return wire_.NowUs(); }
    void After(uint64_t delayUs, std::function<void()> fn) override { wire_.After(delayUs, std::move(fn)); }
    void Send(const uint8_t* data, size_t count) override;
    uint32_t DeviceBaud() const override { return wire_.DeviceBaud(); }
    void SetDeviceBaud(uint32_t baud) override { wire_.SetDeviceBaud(baud); }
    TLineSettings HostLine() const override { return wire_.HostLine(); }
    bool HostOpen() const override { return wire_.HostOpen(); }

    // SimDevice, for the line
    void OnReceive(const uint8_t* data, size_t count, uint32_t hostBaud) override;
    void OnHostOpen() override;
    void OnHostClose() override;

    std::vector<ScriptReply> replies; // one per write heard

  private:
    DeviceLine& wire_;
    SimDevice* device_ = nullptr;
    uint64_t lastUs_ = 0; // when the last write arrived, or the last chunk left
};

// A port backend that passes everything to another and keeps what the tool
// wrote and what it read afterwards: the tool's side of a conversation, for
// the targets' checks. Bytes read before the first write are dropped.
class RecordingBackend : public ComBackend {
  public:
    explicit RecordingBackend(std::unique_ptr<ComBackend> inner);

    bool Open(const std::string& portName, const TLineSettings& line, std::string& error) override;
    void Close() override;
    bool IsOpen() const override;
    void Apply(const TLineSettings& line) override;
    int Write(const uint8_t* data, int count) override;
    int Read(uint8_t* data, int count) override;
    int InputCount() const override;
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;

    struct Exchange {
        std::vector<uint8_t> written;
        std::vector<uint8_t> heard; // read until the next write
    };
    std::vector<Exchange> exchanges;

  private:
    std::unique_ptr<ComBackend> inner_;
};
