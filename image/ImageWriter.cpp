#include "ImageWriter.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {
void PutHex(std::string& s, uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) s.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}

// type, the address in `addressBytes` bytes, the data: count and checksum
// (the one's complement of the low byte of count + address + data) around them.
std::string Record(char type, uint32_t address, int addressBytes, const uint8_t* data, size_t n) {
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
    PutHex(line, ~sum & 0xFF, 2);
    return line;
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string SystemText(int e, const char* fallback) { return e ? std::generic_category().message(e) : fallback; }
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

TFileReplacement::~TFileReplacement() { Discard(); }

void TFileReplacement::Discard() {
    if (!pending_) return;
    pending_ = false;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

bool TFileReplacement::Begin(const std::string& path, std::string& error) {
    Discard();
    target_ = PathOf(path);
    std::error_code ec;
    if (std::filesystem::is_directory(target_, ec)) {
        error = "It is a folder, not a file.";
        return false;
    }
    temp_ = target_;
    temp_ += ".tmp";
    errno = 0;
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        error = SystemText(errno, "The file cannot be created.");
        return false;
    }
    pending_ = true;
    return true;
}

bool TFileReplacement::Commit(const std::string& content, std::string& error) {
    if (!pending_) {
        error = "The file cannot be created.";
        return false;
    }
    errno = 0;
    out_.write(content.data(), std::streamsize(content.size()));
    out_.flush();
    const bool written = bool(out_);
    const int writeErrno = errno;
    out_.close();
    if (!written || out_.fail()) {
        error = SystemText(writeErrno, "The file cannot be written.");
        Discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        error = ec.message();
        Discard();
        return false;
    }
    pending_ = false;
    return true;
}
