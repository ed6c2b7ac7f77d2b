// What the simulated reader/writer firmware and the simulated boot program of
// its microcontroller share: the user area of the flash, and the hand-over of
// the line between them.
#pragma once

#include "DeviceLine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The 256 KB user area of the simulated microcontroller, unless it is one of
// the larger parts of its family (SimFlash::OfSize); every user area ends at
// 0xFFFFFFFF.
constexpr uint32_t SimUserAreaBase = 0xFFFC0000u;
constexpr size_t SimUserAreaSize = 0x40000;

// Where the firmware keeps its nine-character ROM version text; the demo
// image the build generates puts its version there too.
constexpr uint32_t SimRomVersionAddress = 0xFFFC0100u;
constexpr size_t SimRomVersionLength = 9;
// A firmware built for a ROM size whose range begins above 0xFFFC0000 (those
// under 256K) cannot put its text there: it keeps it 0x100 into the 32 KB
// that every ROM size's range holds.
constexpr uint32_t SimSmallRomVersionAddress = 0xFFFF8100u;

struct SimFlash {
    // The first address of the user area; `bytes` runs from it to 0xFFFFFFFF.
    uint32_t base = SimUserAreaBase;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SimUserAreaSize, 0xFF);

    // A user area of `size` bytes (a multiple of 64 KB, 256 KB or more: the
    // reader/writer firmware lies in its top 256 KB), erased.
    static SimFlash OfSize(size_t size) {
        SimFlash f;
        f.base = uint32_t(0x100000000ull - size);
        f.bytes.assign(size, 0xFF);
        return f;
    }
    bool Contains(uint32_t address) const { return address >= base; }
    uint8_t& At(uint32_t address) { return bytes[address - base]; }
    uint8_t At(uint32_t address) const { return bytes[address - base]; }
    // The version text the firmware in this flash reports (its bytes as they
    // are): at SimRomVersionAddress, or, where that is blank, at
    // SimSmallRomVersionAddress.
    std::string RomVersionText() const {
        const std::string main = TextAt(SimRomVersionAddress);
        return Blank(main) ? TextAt(SimSmallRomVersionAddress) : main;
    }
    std::string TextAt(uint32_t address) const {
        const size_t off = address - base;
        return std::string(bytes.begin() + off, bytes.begin() + off + SimRomVersionLength);
    }
    static bool Blank(const std::string& text) {
        for (char ch : text)
            if (uint8_t(ch) != 0xFF) return false;
        return true;
    }
    // Whether the flash holds a firmware the microcontroller can run. The
    // rule: the firmware carries its version text at SimRomVersionAddress (or
    // SimSmallRomVersionAddress); when those nine bytes are blank (0xFF:
    // erased, or never written) there is no firmware, and the microcontroller
    // stays in its boot program after every reset and power-on, as a real one
    // without a program does. So an erase that no write followed leaves the
    // reader/writer silent to its own commands. An image without its version
    // text there counts as none too.
    bool HoldsFirmware() const { return !Blank(RomVersionText()); }
    // An older firmware in the lower half of the user area, with its version
    // text: what a reader/writer in the field holds before its update. (On a
    // part larger than 256 KB its lower half reaches below 0xFFFC0000: older
    // firmware, or data of some other program, that an update must clear.)
    void FillOldFirmware(const std::string& version) {
        for (size_t i = 0; i < bytes.size() / 2; ++i) bytes[i] = uint8_t(i * 13 + 7);
        const size_t off = SimRomVersionAddress - base;
        for (size_t i = 0; i < SimRomVersionLength; ++i)
            bytes[off + i] = i < version.size() ? uint8_t(version[i]) : ' ';
    }
};

// The microcontroller's boot program, as the reader/writer firmware sees it:
// after a program-mode command the firmware restarts the microcontroller into
// it and the line belongs to it until it is told to reset.
class SimBootProgram : public SimDevice {
  public:
    // The microcontroller has restarted into its boot program.
    virtual void Enter() = 0;
    // Set by whoever owns the microcontroller: the boot program was told to
    // reset and the microcontroller restarts into the firmware in the flash.
    std::function<void()> onReset;
};
