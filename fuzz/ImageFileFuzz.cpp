// The image file loader: a dropped file of any content, under one of the
// names a user may give it, with the image range of one of several ROM sizes.
//
// Input: one configuration byte (bits 0-2 the file name, bits 3-5 the ROM
// size, bit 6 the debug display), then the file's content.
#include "FuzzBench.h"
#include "FuzzTargets.h"

#include "ImageAccess.h"
#include "ImageCrc.h"
#include "ImageFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
enum class Kind { Mot, Hex, None };
struct Name {
    const char* file;
    Kind kind;
};
constexpr Name Names[] = {
    {"image.MOT", Kind::Mot},  {"image.HEX", Kind::Hex}, {"image.mot", Kind::Mot}, {"image.hex", Kind::Hex},
    {"image.s28", Kind::None}, {"image", Kind::None},    {"image.Hex", Kind::Hex}, {"v1.2.MoT", Kind::Mot},
};
// Mostly small ranges, so that a run is quick; 11 is the tool's 256 KB.
constexpr int32_t RomSizes[] = {5, 6, 0, 8, 9, 11, 5, 0};

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zk4-fuzz-image-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(WorkDir(), ec);
        });
        return d;
    }();
    return dir;
}

// --- seed files
std::string Hex2(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string SRecord(char type, uint32_t address, const std::vector<uint8_t>& data) {
    const int addressBytes = type == '3' || type == '7' ? 4 : type == '2' || type == '8' ? 3 : 2;
    const unsigned count = unsigned(addressBytes) + unsigned(data.size()) + 1;
    unsigned sum = count;
    std::string line = std::string("S") + type + Hex2(count);
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        line += Hex2(b);
    }
    for (uint8_t b : data) {
        sum += b;
        line += Hex2(b);
    }
    return line + Hex2(~sum & 0xFF);
}

std::string HexRecord(unsigned type, uint16_t offset, const std::vector<uint8_t>& data) {
    unsigned sum = unsigned(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = ":" + Hex2(unsigned(data.size())) + Hex2(offset >> 8) + Hex2(offset & 0xFF) + Hex2(type);
    for (uint8_t b : data) {
        sum += b;
        line += Hex2(b);
    }
    return line + Hex2((0x100 - (sum & 0xFF)) & 0xFF);
}

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed);
    return v;
}

FuzzInput Seed(int name, int romSize, const std::vector<std::string>& lines, const char* eol = "\n") {
    const int rom = int(std::find(std::begin(RomSizes), std::end(RomSizes), romSize) - std::begin(RomSizes));
    FuzzInput in{uint8_t(name | rom << 3 | 0x40)};
    for (const std::string& l : lines) {
        in.insert(in.end(), l.begin(), l.end());
        in.insert(in.end(), eol, eol + std::char_traits<char>::length(eol));
    }
    return in;
}
} // namespace

int FuzzImageFile(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t config = data[0];
    const Name& name = Names[config & 7];
    FuzzBench b;
    b.state.Settings.fROMSize = RomSizes[(config >> 3) & 7];
    b.state.Loose.fDispDebugInfo = (config >> 6) & 1;
    b.Start(false);
    TFlashWrRXCont& c = *b.c;

    const fs::path path = WorkDir() / name.file;
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    const std::vector<uint8_t> before = c.ImageBuffer;
    const bool loadedBefore = c.ImageLoaded;
    const bool ok = DropImageFile(*b.w, path.string());
    std::error_code ec;
    fs::remove(path, ec);

    if (name.kind == Kind::None) {
        // Any other extension changes nothing.
        FUZZ_CHECK(!ok);
        FUZZ_CHECK(c.ImageBuffer == before);
        FUZZ_CHECK(c.ImageLoaded == loadedBefore);
    } else if (ok) {
        FUZZ_CHECK(c.ImageLoaded);
        // A load holds firmware: something other than erased flash where an
        // update writes.
        std::vector<uint8_t> area(size_t(uint64_t(c.CrcEnd) - c.ImageStart + 1));
        ReadImageBytes(c, c.ImageStart, area.data(), area.size());
        FUZZ_CHECK(std::any_of(area.begin(), area.end(), [](uint8_t v) { return v != 0xFF; }));
    } else {
        // A failed load leaves nothing of the file behind for an update to write.
        FUZZ_CHECK(!c.ImageLoaded);
        const uint8_t cleared = name.kind == Kind::Mot ? 0xFF : 0x00;
        FUZZ_CHECK(std::all_of(c.ImageBuffer.begin(), c.ImageBuffer.end(), [&](uint8_t v) { return v == cleared; }));
    }

    // What an update reads of the image: every unit of the range, and its CRC.
    uint8_t unit[256];
    const uint64_t units = (uint64_t(c.ImageEnd) - c.ImageStart + 1) / sizeof unit;
    for (uint64_t k = 0; k < units; ++k) ReadImageBytes(c, uint32_t(c.ImageStart + k * sizeof unit), unit, sizeof unit);
    ImageCrc(c);
    return 0;
}

FuzzSeeds ImageFileSeeds() {
    FuzzSeeds seeds;
    {
        // S3 records of 32 bytes at the bottom of a 32 KB range and just below
        // the kept top, between a header and an end record.
        std::vector<std::string> l = {SRecord('0', 0, {'z', 'k', '4'})};
        for (uint32_t a = 0xFFFF8000u; a < 0xFFFF8200u; a += 32) l.push_back(SRecord('3', a, Pattern(32, a)));
        l.push_back(SRecord('3', 0xFFFFBFE0u, Pattern(32, 7)));
        l.push_back(SRecord('7', 0xFFFF8000u, {}));
        seeds.push_back({"mot-s3-32k", Seed(0, 5, l)});
        // The same with CR LF and a byte-order mark, as Windows editors save it
        // (the mark hides the first record from srec_cat: refused).
        FuzzInput bom = Seed(2, 5, l, "\r\n");
        bom.insert(bom.begin() + 1, {0xEF, 0xBB, 0xBF});
        seeds.push_back({"mot-s3-crlf-bom", bom});
        // One record's checksum off by one.
        std::string bad = SRecord('3', 0xFFFF8020u, Pattern(32, 3));
        bad.back() = bad.back() == '0' ? '1' : '0';
        l[3] = bad;
        seeds.push_back({"mot-bad-checksum", Seed(0, 5, l)});
    }
    {
        // S2 records: one skipped by the rule for addresses 0x?FFF00, the S1
        // and S9 records ignored.
        const std::vector<std::string> l = {SRecord('2', 0x0FFF00u, Pattern(16, 1)),
                                            SRecord('1', 0x1000, Pattern(16, 2)),
                                            SRecord('3', 0xFFFF8000u, Pattern(64, 3)), SRecord('9', 0, {})};
        seeds.push_back({"mot-s2-skipped", Seed(7, 5, l)});
    }
    {
        // The tool's own range of 256 KB with a version text at 0xFFFC0100.
        const std::string version = "ZK4V2.00B";
        std::vector<std::string> l = {SRecord('3', 0xFFFC0000u, Pattern(64, 5)),
                                      SRecord('3', 0xFFFC0100u, std::vector<uint8_t>(version.begin(), version.end())),
                                      SRecord('3', 0xFFFE0000u, Pattern(128, 9)), SRecord('7', 0xFFFC0000u, {})};
        seeds.push_back({"mot-256k-version", Seed(0, 11, l)});
    }
    {
        // Intel HEX with an extended linear address: data at 0xFFFF8000.
        std::vector<std::string> l = {HexRecord(4, 0, {0xFF, 0xFF})};
        for (uint16_t o = 0x8000; o < 0x8100; o += 16) l.push_back(HexRecord(0, o, Pattern(16, o)));
        l.push_back(HexRecord(1, 0, {}));
        seeds.push_back({"hex-linear-32k", Seed(1, 5, l)});
        seeds.push_back({"hex-linear-lower-case-name", Seed(3, 0, l, "\r\n")});
        // Records of 255 bytes, one address given twice with another value,
        // and lines after the end-of-file record.
        const std::vector<std::string> longRecords = {
            HexRecord(4, 0, {0xFF, 0xFF}), HexRecord(0, 0x8000, Pattern(255, 1)), HexRecord(0, 0x80FF, Pattern(255, 2)),
            HexRecord(0, 0x8010, {0x42}), HexRecord(1, 0, {}), HexRecord(0, 0x9000, Pattern(16, 3))};
        seeds.push_back({"hex-long-records-twice", Seed(1, 5, longRecords)});
    }
    {
        // Extended segment addresses: one record skipped at 0xFFF00, then data
        // outside the range, which fails the load.
        const std::vector<std::string> l = {HexRecord(2, 0, {0xF0, 0x00}), HexRecord(0, 0xFF00, Pattern(16, 4)),
                                            HexRecord(2, 0, {0x00, 0x00}), HexRecord(0, 0x1000, Pattern(16, 5)),
                                            HexRecord(1, 0, {})};
        seeds.push_back({"hex-segment-out-of-range", Seed(6, 5, l)});
    }
    seeds.push_back({"other-extension", Seed(4, 5, {SRecord('3', 0xFFFF8000u, Pattern(16, 6))})});
    return seeds;
}
