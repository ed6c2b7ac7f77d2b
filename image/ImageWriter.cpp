/*
 * Formats a block of bytes as Motorola S-record lines and joins them into the text of a file. One
 * helper builds every record, adding up the bytes for the checksum as it goes. The data records
 * follow the header in ascending address order, and the end record comes last.
 */
#include "ImageWriter.h"

#include <algorithm>

namespace {
// Writes the lowest `digits` digits, highest first; higher ones are dropped, so 0x1234 with 2
// digits gives "34".
void PutHex(std::string& s, uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) s.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}

// type, the address in `addressBytes` bytes, the data: count and checksum
// (the one's complement of the low byte of count + address + data) around them.
std::string Record(char type, uint32_t address, int addressBytes, const uint8_t* data, size_t n) {
    // The count includes the checksum byte: a full S3 record has 4 + 32 + 1 = 37, written "25". It
    // must fit in two digits.
    const uint32_t count = uint32_t(addressBytes) + uint32_t(n) + 1;
    uint32_t sum = count;
    for (int i = 0; i < addressBytes; ++i) sum += (address >> (8 * i)) & 0xFF;
    std::string line = "S";
    line.push_back(type);
    PutHex(line, count, 2);
    PutHex(line, address, addressBytes * 2);
    for (size_t i = 0; i < n; ++i) {
        PutHex(line, data[i], 2);
        sum += data[i];
    }
    // An S7 record for address 0 sums to 05, so it ends in FA: "S70500000000FA".
    PutHex(line, ~sum & 0xFF, 2);
    return line;
}

} // namespace

std::vector<std::string> MotLines(const std::string& header, uint32_t address, const uint8_t* data, size_t count) {
    std::string text;
    for (char ch : header) {
        if (text.size() == 64) break;
        text.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
    }
    std::vector<std::string> lines;
    lines.reserve(count / MotRecordDataBytes + 3);
    lines.push_back(Record('0', 0, 2, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (size_t off = 0; off < count; off += MotRecordDataBytes) {
        // The last record may be shorter: 70 bytes give records of 32, 32 and 6.
        const size_t n = std::min(MotRecordDataBytes, count - off);
        lines.push_back(Record('3', address + uint32_t(off), 4, data + off, n));
    }
    lines.push_back(Record('7', address, 4, nullptr, 0));
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::string all;
    size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    all.reserve(size);
    for (const auto& l : lines) {
        all += l;
        all += "\r\n";
    }
    return all;
}
