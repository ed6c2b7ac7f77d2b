/*
 * Answers EEPROM commands from two images held in memory. Read copies the requested words into its
 * reply at once, while Write only checks the request and leaves the copying to the answer's
 * action. Both count words from 1 and refuse a window that leaves its area. Initialise changes the
 * factory image first and then copies it over the all-data image.
 */
#include "SimRwEeprom.h"
#include "SimRwCommands.h"

#include <algorithm>

using namespace simrw;

namespace {
// Where the all-data image keeps its four blocks (first byte, words).
struct Part {
    int offset;
    int words;
};
// The parts lie back to back and fill the image: the last starts at byte 76, and its 24 words end
// at 124.
constexpr Part AllDataParts[4] = {{0, 20}, {40, 10}, {60, 8}, {76, 24}};
// Bytes of the factory image that an initialisation measures afresh.
constexpr std::pair<int, int> RenewedBytes[] = {{50, 51}, {62, 63}, {78, 123}};

// A window of words in one of the two images.
struct Area {
    uint8_t* bytes = nullptr;
    int words = 0;
};
} // namespace

SimEepromImage SimDefaultFactoryImage() {
    SimEepromImage img;
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(0x11 + i * 7);
    return img;
}

SimEepromImage SimDefaultAllDataImage() {
    SimEepromImage img;
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(0xC3 + i * 13);
    return img;
}

void SimRwEeprom::Initialise(bool scanMode) {
    const uint8_t x = scanMode ? 0x5A : 0xA5;
    // Both ends are included. XOR toggles, so a second run in the same mode brings the earlier
    // bytes back.
    for (const auto& [first, last] : RenewedBytes)
        for (int i = first; i <= last; ++i) factory[size_t(i)] ^= x;
    allData = factory;
}

SimRwAnswer SimRwEeprom::Read(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    SimRwAnswer a;
    const uint8_t sub = d[0];
    const bool named = sub == SubEepromBlock;
    if (d.size() != (named ? 4u : 3u)) {
        a.reply = SimRwReply(SimRwRefused, {sub});
        return a;
    }
    const uint8_t start = d[named ? 2 : 1], n = d[named ? 3 : 2];
    Area area;
    auto part = [&](int k) { area = {allData.data() + AllDataParts[k].offset, AllDataParts[k].words}; };
    if (sub == 0x70)
        part(0);
    else if (sub == 0x72)
        part(1);
    else if (sub == 0x73)
        part(2);
    else if (named && d[1] == 3)
        part(3);
    else if (named && d[1] == 254)
        area = {factory.data(), 62};
    else if (named && d[1] == 255)
        area = {allData.data(), 62};
    // An unmatched selector leaves the area null. The sum is an int and cannot wrap: in the
    // 20-word part, start 20 with n 2 gives 21 and is refused.
    if (!area.bytes || start < 1 || start - 1 + n > area.words) {
        a.reply = SimRwReply(SimRwRefused, {sub, start, n});
        return a;
    }
    SimRwBytes payload;
    payload.reserve(3 + 2 * size_t(n));
    for (uint8_t b : {sub, start, n}) payload.push_back(b);
    // In block 3, start 2 is byte 76 + 2 = 78.
    const uint8_t* from = area.bytes + 2 * (start - 1);
    for (int i = 0; i < 2 * n; ++i) payload.push_back(from[i]);
    a.reply = SimRwReply(SimRwOk, payload);
    return a;
}

SimRwAnswer SimRwEeprom::Write(const SimRwFrame& f) {
    const SimRwBytes& d = f.data;
    SimRwAnswer a;
    a.reply = SimRwReply(SimRwRefused, {SubEepromBlock});
    if (d.size() < 4 || d.size() != 4 + 2 * size_t(d[3])) return a;
    const uint8_t block = d[1], start = d[2], n = d[3];
    Area area;
    // Here 255 selects the factory image; in a read it selects the all-data image.
    if (block < 4)
        area = {allData.data() + AllDataParts[block].offset, AllDataParts[block].words};
    else if (block == 255)
        area = {factory.data(), 62};
    if (!area.bytes || start < 1 || start - 1 + n > area.words) return a;
    a.reply = SimRwReply(SimRwOk, {SubEepromBlock});
    // The data is copied so that the action does not depend on the frame, but the target points
    // into this object, which must stay in place until the action has run.
    a.action = [to = area.bytes + 2 * (start - 1), data = SimRwBytes(d.begin() + 4, d.end())] {
        std::copy(data.begin(), data.end(), to);
    };
    return a;
}
