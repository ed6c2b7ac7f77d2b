// The record parsers of the image file loader. One rule: within the image
// range a load either puts exactly the bytes that srec_cat (srecord) reads
// from the file over erased flash, or fails with a message that names the
// line and the reason. Lines that srec_cat passes over (blank lines, text
// that does not start like a record) are passed over here too; anything that
// starts like a record must be one, whole and with its checksum right.
#include "ImageFile.h"

#include "ImageAccess.h"

#include "FlashWrRXCont.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr uint64_t AddressSpaceEnd = 0x100000000ull;

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

constexpr const char* BareCrReason = "行が CR だけで区切られています（LF か CR LF で区切ってください）";

std::string BadCharacter(char ch) {
    if (ch == '\r') return BareCrReason;
    if (ch > 0x20 && ch < 0x7F) return std::string("16進数でない文字 '") + ch + "' があります";
    return "16進数でない文字があります";
}

// Why the bytes of a record line cannot be read, or empty when they can:
// `digits` must be pairs of hexadecimal digits, exactly as many pairs as the
// count in the first pair says plus `fixed` (the count itself and the
// checksum of an S-record; count, offset, type and checksum in Intel HEX),
// and nothing after them.
std::string ReadRecordBytes(std::string_view digits, size_t fixed, std::vector<uint8_t>& bytes) {
    bytes.clear();
    size_t want = 1, i = 0;
    while (bytes.size() < want) {
        if (i >= digits.size()) break;
        const int hi = HexDigit(digits[i]);
        if (hi < 0) return BadCharacter(digits[i]);
        if (i + 1 >= digits.size()) break;
        const int lo = HexDigit(digits[i + 1]);
        if (lo < 0) return BadCharacter(digits[i + 1]);
        bytes.push_back(uint8_t(hi << 4 | lo));
        i += 2;
        if (bytes.size() == 1) want = size_t(bytes[0]) + fixed;
    }
    if (bytes.empty()) return "バイト数がありません";
    if (bytes.size() < want) return "レコードがバイト数 " + Hex(bytes[0], 2) + " より短く終わっています";
    if (i < digits.size())
        return digits.find('\r', i) != std::string_view::npos ? BareCrReason : "レコードの後に余分な文字があります";
    return {};
}

// What one load has found so far.
class Load {
  public:
    explicit Load(TFlashWrRXCont& c)
        : c_(c), start_(c.ImageStart), written_(size_t(AddressSpaceEnd - c.ImageStart), false) {
        // Every load starts from erased flash, so that nothing of an earlier
        // image (or of a failed load's cleared buffer) survives in what the
        // file leaves out.
        std::fill(c.ImageBuffer.begin(), c.ImageBuffer.end(), uint8_t(0xFF));
        c.ImageIsDemo = false;
    }

    bool Ok() const { return result_; }
    bool Stopped() const { return stopped_; }

    // A line that is no readable record: the load fails. The first reason is
    // shown; later lines are still examined.
    void Refuse(size_t line, const std::string& reason) {
        result_ = false;
        if (shown_) return;
        shown_ = true;
        if (c_.Messages) c_.Messages->ShowMessage(RecordErrorMessage(line, reason));
    }

    // A data record, bytes at `address` on (`wrap`: within the 64 KB segment
    // of an Intel HEX extended segment address, as 8086 addressing does).
    void Place(size_t line, uint64_t address, const std::vector<uint8_t>& data, bool wrap) {
        std::vector<uint64_t> at(data.size());
        for (size_t k = 0; k < data.size(); ++k)
            at[k] = wrap ? (address & ~uint64_t(0xFFFF)) | ((address + k) & 0xFFFF) : address + k;
        if (!wrap && !data.empty() && address + data.size() > AddressSpaceEnd) {
            Refuse(line, "データがアドレス FFFFFFFF を越えます（" + Hex(address, 8) + " から " +
                             std::to_string(data.size()) + " バイト）");
            return;
        }
        // A record below the range that runs into it (the range always ends
        // at 0xFFFFFFFF, so only its start can be crossed): its bytes inside
        // the range load, as srec_cat -crop START END+1 reads them, and its
        // bytes below are judged as a record wholly below would be: passed
        // over where its address has bits 8 to 19 set, otherwise the load
        // fails with the out-of-range message. So the bytes inside are
        // never dropped without a word; a file for a larger range is refused
        // as before rather than cut silently.
        const bool startsInside = start_ <= address && address <= c_.ImageEnd;
        size_t inside = 0; // the first byte of the record inside the range
        while (inside < data.size() && !(start_ <= at[inside] && at[inside] <= c_.ImageEnd)) ++inside;
        if (inside > 0 || (data.empty() && !startsInside)) {
            if ((address & 0xFFF00u) != 0xFFF00u) {
                result_ = false;
                stopped_ = true;
                if (c_.Messages) c_.Messages->ShowMessage(OutOfRangeMessage);
                return;
            }
            Outside(line, std::vector<uint64_t>(at.begin(), at.begin() + std::ptrdiff_t(inside)),
                    std::vector<uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(inside)));
            if (inside == data.size()) return;
        }
        if (data.empty()) return;
        if (wrap && inside < data.size()) {
            // Segment addresses end at 0x10FFEF, far below every range; a
            // segment's wrap cannot reach one.
            return;
        }
        const uint64_t from = address + inside;
        const size_t n = data.size() - inside;
        std::vector<uint8_t> before(n);
        ReadImageBytes(c_, uint32_t(from), before.data(), n);
        for (size_t k = 0; k < n; ++k) {
            const size_t bit = size_t(at[inside + k] - start_);
            if (written_[bit] && before[k] != data[inside + k])
                return Conflict(line, at[inside + k], before[k], data[inside + k]);
        }
        for (size_t k = 0; k < n; ++k) written_[size_t(at[inside + k] - start_)] = true;
        WriteImageBytes(c_, uint32_t(from), data.data() + inside, n);
        loaded_ += n;
    }

    // Data that lies where no update writes and that the range rules pass
    // over (S1 records, records skipped by the rule above): not put into the
    // image, but two different values for one address still refuse the file.
    void Outside(size_t line, const std::vector<uint64_t>& at, const std::vector<uint8_t>& data) {
        for (size_t k = 0; k < data.size(); ++k) {
            const auto [it, added] = outside_.emplace(at[k], data[k]);
            if (!added && it->second != data[k]) return Conflict(line, at[k], it->second, data[k]);
        }
    }

    // The end of the parse: the result, with the completion line on success.
    // A file that leaves only erased flash where an update writes holds no
    // firmware: such an update would erase the reader/writer and write nothing.
    bool Finish(uint8_t clearedTo) {
        if (result_ && !HasFirmware()) {
            result_ = false;
            if (c_.Messages) c_.Messages->ShowMessage(NoFirmwareMessage(c_));
        }
        if (result_) {
            if (loaded_ != 0)
                c_.AddTrace(std::string(LoadCompleteText) + "[" + std::to_string(loaded_) + "Bytes]", false);
            return true;
        }
        std::fill(c_.ImageBuffer.begin(), c_.ImageBuffer.end(), clearedTo);
        c_.ImageLoaded = false;
        return false;
    }

  private:
    void Conflict(size_t line, uint64_t address, uint8_t first, uint8_t second) {
        Refuse(line, "アドレス " + Hex(address, 8) + " に異なる値があります（" + Hex(first, 2) + " と " +
                         Hex(second, 2) + "）");
    }

    bool HasFirmware() const {
        if (c_.ImageStart > c_.CrcEnd) return false;
        std::vector<uint8_t> area(size_t(uint64_t(c_.CrcEnd) - c_.ImageStart + 1));
        ReadImageBytes(c_, c_.ImageStart, area.data(), area.size());
        return std::any_of(area.begin(), area.end(), [](uint8_t b) { return b != 0xFF; });
    }

    TFlashWrRXCont& c_;
    const uint32_t start_;
    std::vector<bool> written_; // addresses start_.. that a record has given a value
    std::map<uint64_t, uint8_t> outside_;
    uint64_t loaded_ = 0; // data bytes of the records written (the completion line)
    bool result_ = true;
    bool stopped_ = false; // a record out of range ends the parse
    bool shown_ = false;
};

// A line that does not start with the record mark: passed over, as srec_cat
// does, unless it hides a record behind a byte-order mark or breaks lines
// with a bare CR (srec_cat would lose those records).
void NoRecord(Load& load, size_t line, std::string_view text, char mark) {
    if (line == 1 && text.substr(0, Bom.size()) == Bom && text.substr(Bom.size(), 1) == std::string_view(&mark, 1)) {
        load.Refuse(line, "レコードの前にバイトオーダーマーク（BOM）があります");
    } else if (text.find('\r') != std::string_view::npos) {
        load.Refuse(line, BareCrReason);
    }
}

uint64_t BigEndian(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    uint64_t v = 0;
    for (size_t k = 0; k < count; ++k) v = v << 8 | bytes[from + k];
    return v;
}

} // namespace

std::string RecordErrorMessage(size_t line, const std::string& reason) {
    return "ファイルの" + std::to_string(line) + "行目: " + reason + "！！";
}

bool ParseMotLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    Load load(c);
    uint64_t dataRecords = 0; // S1, S2 and S3 records so far, for the count records S5 and S6
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lines.size() && !load.Stopped(); ++i) {
        const size_t line = i + 1;
        const std::string_view text = lines[i];
        if (text.empty() || text[0] != 'S') {
            NoRecord(load, line, text, 'S');
            continue;
        }
        const char type = text.size() > 1 ? text[1] : '\0';
        const size_t addressBytes = std::string_view("0159").find(type) != std::string_view::npos   ? 2
                                    : std::string_view("268").find(type) != std::string_view::npos ? 3
                                    : std::string_view("37").find(type) != std::string_view::npos  ? 4
                                                                                                    : 0;
        if (type == '\0' || addressBytes == 0) {
            load.Refuse(line, type > 0x20 && type < 0x7F ? std::string("レコードの種類 S") + type + " は読めません"
                                                          : std::string("レコードの種類がありません"));
            continue;
        }
        if (const std::string why = ReadRecordBytes(text.substr(2), 1, bytes); !why.empty()) {
            load.Refuse(line, why);
            continue;
        }
        const size_t count = bytes[0];
        if (count < addressBytes + 1) {
            load.Refuse(line, "バイト数 " + Hex(count, 2) + " がアドレスとチェックサムに足りません");
            continue;
        }
        unsigned sum = 0;
        for (uint8_t b : bytes) sum += b;
        if ((sum & 0xFF) != 0xFF) {
            load.Refuse(line, "チェックサムが一致しません");
            continue;
        }
        const uint64_t address = BigEndian(bytes, 1, addressBytes);
        const std::vector<uint8_t> data(bytes.begin() + std::ptrdiff_t(1 + addressBytes), bytes.end() - 1);
        switch (type) {
        case '1': {
            // 16-bit addresses never reach the user area: the data is passed over.
            ++dataRecords;
            std::vector<uint64_t> at(data.size());
            for (size_t k = 0; k < data.size(); ++k) at[k] = address + k;
            load.Outside(line, at, data);
            break;
        }
        case '2': // 24-bit addresses, also after S3 records
        case '3':
            ++dataRecords;
            load.Place(line, address, data, false);
            break;
        case '5':
        case '6': {
            const uint64_t mask = type == '5' ? 0xFFFF : 0xFFFFFF;
            if (!data.empty())
                load.Refuse(line, "レコード数のレコードにデータがあります");
            else if (address != (dataRecords & mask))
                load.Refuse(line, "レコード数 " + std::to_string(address) + " が、ここまでのデータレコードの数 " +
                                      std::to_string(dataRecords) + " と合いません");
            break;
        }
        default: // S0 header, S7-S9 end records (srec_cat reads on after them)
            break;
        }
    }
    return load.Finish(0xFF);
}

bool ParseHexLines(TFlashWrRXCont& c, const std::vector<std::string>& lines) {
    Load load(c);
    // Set by the last extended segment address record (type 02: segment x 16,
    // offsets wrap within the segment) or extended linear address record
    // (type 04: the upper 16 address bits).
    uint64_t base = 0;
    bool segment = false;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < lines.size() && !load.Stopped(); ++i) {
        const size_t line = i + 1;
        const std::string_view text = lines[i];
        if (text.empty() || text[0] != ':') {
            NoRecord(load, line, text, ':');
            continue;
        }
        if (const std::string why = ReadRecordBytes(text.substr(1), 5, bytes); !why.empty()) {
            load.Refuse(line, why);
            continue;
        }
        unsigned sum = 0;
        for (uint8_t b : bytes) sum += b;
        if ((sum & 0xFF) != 0) {
            load.Refuse(line, "チェックサムが一致しません");
            continue;
        }
        const size_t count = bytes[0];
        const uint32_t offset = uint32_t(bytes[1]) << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const std::vector<uint8_t> data(bytes.begin() + 4, bytes.end() - 1);
        const auto fixedLength = [&](size_t want, const char* what) {
            if (count != want) {
                load.Refuse(line, std::string(what) + "のバイト数が " + std::to_string(want) + " ではありません");
                return false;
            }
            if (offset != 0) {
                load.Refuse(line, std::string(what) + "のアドレス欄が 0000 ではありません");
                return false;
            }
            return true;
        };
        switch (type) {
        case 0x00: load.Place(line, base + offset, data, segment); break;
        case 0x01:
            if (count != 0) {
                load.Refuse(line, "終了レコードにデータがあります");
                break;
            }
            // What follows the end-of-file record is not part of the file.
            return load.Finish(0x00);
        case 0x02:
        case 0x04:
            if (fixedLength(2, "拡張アドレスレコード")) {
                segment = type == 0x02;
                base = segment ? BigEndian(data, 0, 2) * 16 : BigEndian(data, 0, 2) << 16;
            }
            break;
        case 0x03:
        case 0x05: fixedLength(4, "開始アドレスレコード"); break;
        default: load.Refuse(line, "レコードタイプ " + Hex(type, 2) + " は読めません"); break;
        }
    }
    return load.Finish(0x00);
}
