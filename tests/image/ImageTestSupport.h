// Helpers of the image tests: a controller with recorders, a temporary
// folder, an independent (bitwise) CRC-16/X-25, and an S-record / Intel HEX
// line writer that follows the published format rules, not the loader.
#pragma once

#include "EmbeddedFirmware.h"
#include "FlashWrRXCont.h"
#include "ImageAccess.h"
#include "MainWindowCore.h"
#include "Recorders.h"
#include "SimLineStub.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#define ZK4_GETPID _getpid
#else
#include <unistd.h>
#define ZK4_GETPID getpid
#endif

namespace imagetest {

namespace fs = std::filesystem;

constexpr size_t ImageSize = 262144;
constexpr size_t CrcCovered = 245760;

// CRC-16/X-25 bit by bit (reflected polynomial 0x8408), complemented.
inline uint16_t BitwiseX25(const uint8_t* data, size_t count, uint16_t reg = 0xFFFF) {
    for (size_t i = 0; i < count; ++i) {
        reg ^= data[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? uint16_t((reg >> 1) ^ 0x8408) : uint16_t(reg >> 1);
    }
    return uint16_t(reg ^ 0xFFFF);
}
inline uint16_t BitwiseX25(const std::vector<uint8_t>& data, size_t count) {
    return BitwiseX25(data.data(), count);
}

inline std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}
inline std::string CrcLine(const std::vector<uint8_t>& image) { return "CRC: " + Hex4(BitwiseX25(image, CrcCovered)); }

inline std::vector<uint8_t> ReadBinary(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The raw built-in image as the build left it in the build tree.
inline fs::path FirmwareBin() { return fs::path(ZK4_BINARY_DIR) / "firmware" / "HexData1.bin"; }

inline std::vector<uint8_t> EmbeddedImage() {
    return std::vector<uint8_t>(EmbeddedFirmwareData(), EmbeddedFirmwareData() + EmbeddedFirmwareSize());
}

// An S-record line of type S0 to S9, checksum = one's complement of the low
// byte of count + address bytes + data bytes. `checksumDelta` spoils it.
inline std::string SRecord(int type, uint32_t address, const std::vector<uint8_t>& data, int checksumDelta = 0) {
    const int addressBytes = type == 3 || type == 7 ? 4 : type == 2 || type == 6 || type == 8 ? 3 : 2;
    const int count = addressBytes + int(data.size()) + 1;
    unsigned sum = unsigned(count);
    char buf[8];
    std::string line = "S" + std::to_string(type);
    std::snprintf(buf, sizeof buf, "%02X", count);
    line += buf;
    for (int k = addressBytes - 1; k >= 0; --k) {
        const unsigned b = (address >> (8 * k)) & 0xFF;
        sum += b;
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    for (uint8_t b : data) {
        sum += b;
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", (~sum + unsigned(checksumDelta)) & 0xFF);
    return line + buf;
}

// An Intel HEX line: checksum = two's complement of the low byte of the sum.
inline std::string HexRecord(int type, uint16_t offset, const std::vector<uint8_t>& data, int checksumDelta = 0) {
    unsigned sum = unsigned(data.size()) + (offset >> 8) + (offset & 0xFF) + unsigned(type);
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(data.size()), unsigned(offset), unsigned(type));
    std::string line = buf;
    for (uint8_t b : data) {
        sum += b;
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF) + unsigned(checksumDelta)) & 0xFF);
    return line + buf;
}

// A fresh folder under the system's temporary folder, removed at the end.
// Its name is this run's alone: Wine hands a process ID out again as soon as
// its process has ended, so the ID does not tell two runs apart, and a
// folder an earlier run could not remove must not meet this one.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        static const std::string run = [] {
            std::random_device random;
            char text[16];
            std::snprintf(text, sizeof text, "%08x", unsigned(random()));
            return std::string(text);
        }();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            "zk4img-" + std::to_string(ZK4_GETPID()) + "-" + run + "-" + std::to_string(counter++);
        if (info) name += std::string("-") + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        path_ = fs::temp_directory_path() / name;
        std::error_code ec;
        fs::remove_all(path_, ec);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / fs::path(std::u8string(name.begin(), name.end())); }

private:
    fs::path path_;
};

inline std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The main window's part as the tests need it: default settings, the
// controller on a stub line, the log pane and message boxes recorded, and
// the built-in image loaded as at start-up.
class ImageFixture : public ::testing::Test {
protected:
    explicit ImageFixture(bool debug = true) {
        state.Loose.fDispDebugInfo = debug ? 1 : 0;
        cont = std::make_unique<TFlashWrRXCont>(clock, std::make_unique<StubBackend>(), &pane, &boxes, state.Settings);
        window = std::make_unique<TMainWindowCore>(state, *cont, &pane, &boxes);
        window->CopyDisplayFlags();
        LoadEmbeddedImage(*cont, EmbeddedFirmwareData(), EmbeddedFirmwareSize(), EmbeddedFirmwareIsDemo());
    }

    VirtualClock clock;
    RecordingLogPane pane;
    RecordingMessages boxes;
    TMainState state;
    std::unique_ptr<TFlashWrRXCont> cont;
    std::unique_ptr<TMainWindowCore> window;
};

} // namespace imagetest
