// Image files written by hand for the corners of both formats, one table:
// each file either loads exactly the bytes srec_cat reads from it (over
// erased flash) or is refused with a message naming its line and the reason.
// Every row is checked twice: the tool's outcome as the row states it, and,
// where srec_cat is installed, the row against srec_cat's own reading of the
// same file (so the table cannot drift from the reference reader).
#include "ImageCrc.h"
#include "ImageFile.h"

#include "ImageTestSupport.h"
#include "ShellCommand.h"

#include <cctype>
#include <optional>
#include <set>
#include <tuple>

using namespace imagetest;

namespace {

// These texts are compared whole with the pane lines and the message boxes, so a change to one
// character of the tool's wording fails the rows that use it.
const std::string OK = "OK: Read ROM Data";
const std::string NG = "NG: Read ROM Data";
const std::string Range = "データが、範囲外です！！";
const std::string NoData = "ファイルに、書き込む範囲 FFFC0000-FFFFBFFF のデータがありません！！";
// The count is of bytes taken from records, not of distinct addresses: a byte given twice counts
// twice, while skipped and S1 records add nothing.
std::string Done(int bytes) { return "プログラムデータ読み込み終了[" + std::to_string(bytes) + "Bytes]"; }

// `digits` is a minimum width, filled with zeros on the left: Hex(4, 2) gives "04", and an address
// takes 8. Upper case is needed because the expected messages are compared as text.
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, unsigned(v));
    return buf;
}

// The message box of a refused line and its reasons, as the person reads them.
std::string Bad(int line, const std::string& reason) {
    return "ファイルの" + std::to_string(line) + "行目: " + reason + "！！";
}
const std::string Checksum = "チェックサムが一致しません";
const std::string Extra = "レコードの後に余分な文字があります";
const std::string BareCr = "行が CR だけで区切られています（LF か CR LF で区切ってください）";
const std::string BomFirst = "レコードの前にバイトオーダーマーク（BOM）があります";
std::string NonHex(char ch) { return std::string("16進数でない文字 '") + ch + "' があります"; }
std::string Short(unsigned count) { return "レコードがバイト数 " + Hex(count, 2) + " より短く終わっています"; }
// `a` is the value the earlier record gave and `b` the one the refused line gives. The address is
// the first one that differs, not the start of the record: {1, 2, 3} at A followed by {2, 9} at A
// + 1 agrees at A + 1 and is reported at A + 2 with 03 and 09.
std::string TwoValues(uint32_t address, uint8_t a, uint8_t b) {
    return "アドレス " + Hex(address, 8) + " に異なる値があります（" + Hex(a, 2) + " と " + Hex(b, 2) + "）";
}
// The message gives the record's own start and full length, not the part that runs over: 6 bytes
// at FFFFFFFC are reported as 6, though 4 of them would still fit.
std::string PastTop(uint32_t address, int n) {
    return "データがアドレス FFFFFFFF を越えます（" + Hex(address, 8) + " から " + std::to_string(n) + " バイト）";
}
// `said` is the number in the count record, `seen` the data records before it. Records without
// data are in `seen` as well.
std::string CountDiffers(int said, int seen) {
    return "レコード数 " + std::to_string(said) + " が、ここまでのデータレコードの数 " + std::to_string(seen) +
           " と合いません";
}
std::string CountTooSmall(unsigned count) { return "バイト数 " + Hex(count, 2) + " がアドレスとチェックサムに足りません"; }
const std::string AddressLength = "拡張アドレスレコードのバイト数が 2 ではありません";
const std::string AddressField = "拡張アドレスレコードのアドレス欄が 0000 ではありません";
const std::string StartLength = "開始アドレスレコードのバイト数が 4 ではありません";
const std::string StartField = "開始アドレスレコードのアドレス欄が 0000 ではありません";
const std::string EofData = "終了レコードにデータがあります";

// The line end follows the last line too. A row that needs an unfinished last line, or mixed line
// ends, joins its records by hand instead.
std::string Lines(std::initializer_list<std::string> lines, const std::string& eol = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    return text;
}
// Overwrites without changing the length, so the byte count of the record still fits. In an S3
// record position 12 is the first data digit (2 for the type, 2 for the count, 8 for the address);
// in a HEX record it is position 9 (colon, 2, 4, 2).
std::string ReplaceAt(std::string s, size_t pos, const std::string& with) { return s.replace(pos, with.size(), with); }
// Starts at 1 to keep the leading letter: a line that begins with "s3" is text to the reader, not
// a record, and the row would then test something else.
std::string LowerHexDigits(std::string s) {
    for (size_t i = 1; i < s.size(); ++i) s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}
// The step of 7 is odd, so up to 256 bytes in a row all differ, and a byte that is lost or shifted
// inside a record shows up in the comparison. The seed keeps the records of one file apart.
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + seed);
    return v;
}

const std::string S0 = SRecord(0, 0, {'z', 'k', '4'});
const std::string S7 = SRecord(7, 0xFFFC0000u, {});
// The last byte brings the sum of all bytes to 0 modulo 256: 02 + 00 + 00 + 04 + FF + FC = 201,
// and 01 + FF = 100. The address records written out by hand below follow the same rule, unless
// the row is about the checksum.
const std::string Linear = ":02000004FFFCFF"; // extended linear address 0xFFFC0000
const std::string HexEof = ":00000001FF";
constexpr uint32_t A = 0xFFFC0000u;

// The address is absolute. Outcome subtracts A and copies without a bounds check, so a patch must
// lie wholly within the image that starts at A. Where patches overlap, the later one wins.
struct Patch {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// NotRead differs from Refused in what stays behind: the drop fails in both, but a file that is
// not read leaves the built-in image in place and still marked as loaded, while a refused one
// leaves no loaded image.
enum class Kind { Loads, Refused, NotRead };
// What srec_cat makes of the file: the same bytes (a load), or a refusal of
// its own; a file the tool refuses may still read there (data out of range,
// no firmware, a record srec_cat would pass over without a word).
enum class Reference { Reads, Refuses };

// One row. The helpers below fill the fields by position, so a field that is moved or inserted
// must be followed there and in the extension rows, which are written out without a helper.
struct FileCase {
    std::string name;
    std::string fileName;
    std::string content;
    Kind kind;
    std::vector<Patch> data;        // Loads: the image is erased flash plus these bytes
    // Can be larger than the number of bytes in `data`, because repeated bytes count each time.
    int loadedBytes = 0;            // Loads: the completion line's count
    std::vector<std::string> boxes; // Refused: the message boxes, in order
    Reference srecCat = Reference::Reads;
};

// GoogleTest finds this through the namespace of FileCase and prints the row's name when a test
// fails. It has to stay in that namespace, or the whole structure is printed instead.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// There is no parameter for srec_cat's verdict: a file the tool loads must be one that srec_cat
// reads, so a row cannot state anything else.
FileCase Loads(std::string name, std::string file, std::string content, std::vector<Patch> data, int bytes) {
    return {std::move(name), std::move(file), std::move(content), Kind::Loads, std::move(data), bytes, {},
            Reference::Reads};
}
// `ref` has to be given each time, since a refusal by the tool says nothing about srec_cat: it
// reads files whose data is merely out of range for this device.
FileCase Refused(std::string name, std::string file, std::string content, std::vector<std::string> boxes,
                 Reference ref) {
    return {std::move(name), std::move(file), std::move(content), Kind::Refused, {}, 0, std::move(boxes), ref};
}

// Builds the rows in order. Each name becomes part of a GoogleTest test name, so it must be unique
// in the table and made of letters, digits and underscores only; two rows with one name stop the
// test program before any test runs.
std::vector<FileCase> Cases() {
    std::vector<FileCase> v;
    const auto R = Reference::Reads;
    const auto X = Reference::Refuses;

    // --- S-records that load ------------------------------------------------
    v.push_back(Loads("MotWithHeaderAndEndRecord", "firmware.mot",
                      Lines({S0, SRecord(3, A, {1, 2, 3, 4}), SRecord(3, A + 0x100, {'A', 'B', 'C', 'D'}), S7}),
                      {{A, {1, 2, 3, 4}}, {A + 0x100, {'A', 'B', 'C', 'D'}}}, 8));
    // 250 data bytes are the most an S3 record can hold: 4 for the address, 250 and 1 for the
    // checksum make 255, the largest count. The empty record moves nothing, so the next byte lands
    // at the same address. 250 + 0 + 1 + 128 = 379.
    v.push_back(Loads("MotRecordsOfEveryLength", "lengths.MOT",
                      Lines({SRecord(3, A, Pattern(250, 1)), SRecord(3, A + 250, {}), SRecord(3, A + 250, Pattern(1, 2)),
                             SRecord(3, A + 0x1000, Pattern(128, 3))}),
                      {{A, Pattern(250, 1)}, {A + 250, Pattern(1, 2)}, {A + 0x1000, Pattern(128, 3)}}, 379));
    // Both skipped addresses have low five digits of FFF00 or more, whatever stands above them
    // (000 and 123). They are neither out of range nor counted, so the total is the 2 bytes of the
    // last record. The same low digits at FFFFFFF8 do load, see MotTopOfTheAddressSpace.
    v.push_back(Loads("MotFFF00RecordsAreSkipped", "skip.mot",
                      Lines({SRecord(3, 0x000FFF00u, {9, 9, 9, 9}), SRecord(3, 0x123FFFF0u, {8}),
                             SRecord(3, A + 0x10, {0xAA, 0xBB})}),
                      {{A + 0x10, {0xAA, 0xBB}}}, 2));
    // The S2 address has only 24 bits, so this is 00FFFF00 and falls to the skip rule, not to the
    // range check.
    v.push_back(Loads("MotS2AtFFFF00IsSkipped", "s2.mot", Lines({SRecord(3, A, {1}), SRecord(2, 0xFFFF00u, {2, 2})}),
                      {{A, {1}}}, 1));
    // S1 data and the count record go by; text that is no record, a lower-case
    // "s3" among it, is passed over as srec_cat passes over it.
    v.push_back(Loads("MotOtherRecordsAndTextArePassedOver", "other.mot",
                      Lines({S0, SRecord(1, 0x0000, Pattern(16, 0)), SRecord(5, 1, {}),
                             "s3" + SRecord(3, A, {7}).substr(2), "", "  ", "hello", SRecord(3, A + 0x200, {8}),
                             SRecord(9, 0, {})}),
                      {{A + 0x200, {8}}}, 1));
    v.push_back(Loads("MotLowerCaseHexDigits", "lower.mot", Lines({LowerHexDigits(SRecord(3, A + 0xA0, {0xAB, 0xCD}))}),
                      {{A + 0xA0, {0xAB, 0xCD}}}, 2));
    // One file with LF, CR LF and no line end at all. The three bytes are adjacent, so a lost last
    // record would leave FF at A + 2 and a count of 2.
    v.push_back(Loads("MotLfLineEndsAndNoEndOnTheLastLine", "ends.mot",
                      SRecord(3, A, {1}) + "\n" + SRecord(3, A + 1, {2}) + "\r\n" + SRecord(3, A + 2, {3}),
                      {{A, {1, 2, 3}}}, 3));
    // The top record of the range fills the buffer exactly.
    v.push_back(Loads("MotTopOfTheAddressSpace", "top.mot",
                      Lines({SRecord(3, A, {9}), SRecord(3, 0xFFFFFFF8u, {1, 2, 3, 4}),
                             SRecord(3, 0xFFFFFFFCu, {5, 6, 7, 8})}),
                      {{A, {9}}, {0xFFFFFFF8u, {1, 2, 3, 4, 5, 6, 7, 8}}}, 9));
    // Four addresses are written but the count is 3 + 3 + 1 = 7. Only a different value for an
    // address is a conflict.
    v.push_back(Loads("MotSameValueTwiceIsFine", "twice.mot",
                      Lines({SRecord(3, A, {1, 2, 3}), SRecord(3, A + 1, {2, 3, 4}), SRecord(3, A, {1})}),
                      {{A, {1, 2, 3, 4}}}, 7));
    // srec_cat reads on after an end record.
    v.push_back(Loads("MotRecordsAfterTheEndRecordAreRead", "after.mot",
                      Lines({SRecord(3, A, {1}), S7, SRecord(3, A + 0x10, {2})}), {{A, {1}}, {A + 0x10, {2}}}, 2));
    // Count records (S5 16-bit, S6 24-bit) count the data records before them, empty ones too.
    v.push_back(Loads("MotCountRecordsMatch", "count.mot",
                      Lines({S0, SRecord(3, A, {}), SRecord(3, A, {1}), SRecord(5, 2, {}), SRecord(1, 0x10, {5}),
                             SRecord(6, 3, {}), S7}),
                      {{A, {1}}}, 1));

    // --- S-records that are refused -----------------------------------------
    v.push_back(Refused("MotBadChecksum", "bad.MOT",
                        Lines({SRecord(3, A, {1, 2}), SRecord(3, A + 0x10, {3, 4}, +1), SRecord(3, A + 0x20, {5, 6})}),
                        {Bad(2, Checksum)}, X));
    // None of these types puts a byte into the image, yet a wrong checksum in one refuses the
    // file. The S5 record states 1, the true number of data records before it, so that its
    // checksum is the only thing wrong with it.
    for (const auto& [type, record] : std::vector<std::pair<std::string, std::string>>{
             {"S0", SRecord(0, 0, {'h', 'i'}, -1)},
             {"S1", SRecord(1, 0x0010, {1, 2}, +1)},
             {"S5", SRecord(5, 1, {}, +1)},
             {"S7", SRecord(7, A, {}, -1)},
             {"S9", SRecord(9, 0, {}, +2)},
         })
        v.push_back(Refused("MotBadChecksumIn" + type, "bad.mot", Lines({SRecord(3, A, {1}), record}),
                            {Bad(2, Checksum)}, X));
    // The first reason is shown; later lines are still examined, and one out
    // of range stops the parse with its own message.
    v.push_back(Refused("MotLinesAfterABadChecksumAreStillExamined", "bad.MOT",
                        Lines({SRecord(3, A + 0x10, {3, 4}, -1), SRecord(3, A + 0x20, {1}, -1),
                               SRecord(3, 0x00100000u, {1})}),
                        {Bad(1, Checksum), Range}, X));
    // Two records lie outside the range but one box is expected, since the first ends the parse.
    // srec_cat knows nothing of the device's range and reads the file.
    v.push_back(Refused("MotOutOfRangeStopsAtTheFirst", "range.mot",
                        Lines({SRecord(3, A, {1}), SRecord(3, 0x00100000u, {2}), SRecord(3, A + 1, {3}),
                               SRecord(3, 0x00200000u, {4})}),
                        {Range}, R));
    // 00FC0000 is out of range. If the top byte of the S3 address before it were kept, the record
    // would land on A and be reported as a second value there instead.
    v.push_back(Refused("MotS2HasA24BitAddressAfterS3", "s2.mot", Lines({SRecord(3, A, {1}), SRecord(2, 0xFC0000u, {2})}),
                        {Range}, R));
    // The record in between makes sure that a new record is compared with all earlier data, not
    // just with the line before it.
    v.push_back(Refused("MotTwoValuesForOneAddress", "two.mot",
                        Lines({SRecord(3, A, {1, 2, 3}), SRecord(3, A + 0x40, {4}), SRecord(3, A + 1, {2, 9})}),
                        {Bad(3, TwoValues(A + 2, 3, 9))}, X));
    // Skipped data is still checked for conflicts, and across record types: the S3 record puts 2
    // at 000FFF11 and the S2 record gives 3 for the same address.
    v.push_back(Refused("MotTwoValuesInSkippedRecords", "skip.mot",
                        Lines({SRecord(3, A, {1}), SRecord(3, 0x000FFF10u, {1, 2}), SRecord(2, 0x0FFF11u, {3})}),
                        {Bad(3, TwoValues(0x000FFF11u, 2, 3))}, X));
    v.push_back(Refused("MotTwoValuesInS1Records", "s1.mot",
                        Lines({SRecord(3, A, {1}), SRecord(1, 0x0100, {1, 2}), SRecord(1, 0x0100, {7})}),
                        {Bad(3, TwoValues(0x100, 1, 7))}, X));
    // Four bytes fit from FFFFFFFC up to FFFFFFFF, and two run over. The whole record is refused
    // rather than cut or wrapped round to address 0.
    v.push_back(Refused("MotPastTheTopOfTheAddressSpace", "past.mot",
                        Lines({SRecord(3, A, {1}), SRecord(3, 0xFFFFFFFCu, {5, 6, 7, 8, 0xA, 0xB})}),
                        {Bad(2, PastTop(0xFFFFFFFCu, 6))}, R));
    v.push_back(Refused("MotCountRecordDiffers", "count.mot",
                        Lines({SRecord(3, A, {}), SRecord(3, A, {1}), SRecord(5, 1, {})}), {Bad(3, CountDiffers(1, 2))},
                        X));
    // The checksum is right (03 + 00 + 00 = 03, and its complement is FC), so the type alone is
    // the reason for the refusal.
    v.push_back(Refused("MotUnknownRecordType", "s4.mot", Lines({SRecord(3, A, {1}), "S4030000FC"}),
                        {Bad(2, "レコードの種類 S4 は読めません")}, X));
    // An S3 record needs a count of at least 5, 4 for the address and 1 for the checksum; an S2
    // record, in the next row, needs 4. The count is the reason shown here even though the last
    // byte does not match as a checksum either.
    v.push_back(Refused("MotCountTooSmallForS3", "short.mot", Lines({SRecord(3, A, {1}), "S304FFFC00FF"}),
                        {Bad(2, CountTooSmall(4))}, X));
    v.push_back(Refused("MotCountTooSmallForS2", "short.mot", Lines({"S203FFFF00"}), {Bad(1, CountTooSmall(3))}, X));
    // The count 0D stands for 4 + 8 + 1 bytes. Twenty characters keep the type, the count, the
    // address and 4 of the 8 data bytes, so the line ends before its checksum.
    v.push_back(Refused("MotTruncatedRecord", "short.mot", Lines({SRecord(3, A, {1, 2, 3, 4, 5, 6, 7, 8}).substr(0, 20)}),
                        {Bad(1, Short(0x0D))}, X));
    v.push_back(Refused("MotJustTheLetter", "short.mot", Lines({SRecord(3, A, {1}), "S"}),
                        {Bad(2, "レコードの種類がありません")}, X));
    // A character that is no hexadecimal digit never reads as 0.
    v.push_back(Refused("MotNonHexEvenWhereTheChecksumWouldAgree", "nonhex.mot",
                        Lines({ReplaceAt(SRecord(3, A + 0x40, {0x00, 0x11}), 12, "GG")}), {Bad(1, NonHex('G'))}, X));
    v.push_back(Refused("MotTrailingBlank", "blank.mot", Lines({SRecord(3, A, {1}), SRecord(3, A + 1, {2}) + " "}),
                        {Bad(2, Extra)}, X));
    v.push_back(Refused("MotMoreDigitsThanTheCountSays", "long.mot", Lines({SRecord(3, A, {1}) + "00"}),
                        {Bad(1, Extra)}, X));
    v.push_back(Refused("MotBareCrLineEnds", "cr.mot", Lines({SRecord(3, A, {1}), SRecord(3, A + 1, {2})}, "\r"),
                        {Bad(1, BareCr)}, X));
    // srec_cat takes the first line for text and would lose its record.
    v.push_back(Refused("MotUtf8ByteOrderMark", "bom.mot", "\xEF\xBB\xBF" + Lines({SRecord(3, A, {5}), SRecord(3, A + 1, {6})}),
                        {Bad(1, BomFirst)}, R));

    // --- extensions -----------------------------------------------------------
    const std::string goodMot = Lines({SRecord(3, A, {1})});
    // The content is one the tool would load under a .mot name, so that only the extension can
    // keep it from being read.
    for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
             {"OtherExtensionIsNotRead", "firmware.s28"},
             {"NoExtensionIsNotRead", "firmware"},
             {"OnlyTheLastExtensionCounts", "firmware.mot.txt"}})
        v.push_back({name, file, goodMot, Kind::NotRead, {}, 0, {}, R});
    v.push_back(Loads("MixedCaseHexExtension", "firmware.Hex", Lines({Linear, HexRecord(0, 0x0000, {1, 2}), HexEof}),
                      {{A, {1, 2}}}, 2));

    // --- Intel HEX that loads -----------------------------------------------
    v.push_back(Loads("HexDataRecordsOf0To255Bytes", "long.hex",
                      Lines({Linear, HexRecord(0, 0x0000, Pattern(255, 1)), HexRecord(0, 0x0100, Pattern(160, 2)),
                             HexRecord(0, 0x01A0, {}), HexRecord(0, 0x0200, Pattern(129, 3)), HexEof}),
                      {{A, Pattern(255, 1)}, {A + 0x100, Pattern(160, 2)}, {A + 0x200, Pattern(129, 3)}}, 544));
    // Segment F000 puts offsets FF00-FFFF at 0xFFF00-0xFFFFF: skipped.
    v.push_back(Loads("HexFFF00RecordsAreSkipped", "skip.hex",
                      Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2, 3, 4}), HexRecord(0, 0xFFF0, {5}), Linear,
                             HexRecord(0, 0x0010, {6}), HexEof}),
                      {{A + 0x10, {6}}}, 1));
    // Extended linear address records give the upper 16 address bits, and a
    // record runs on across a 64 KB boundary.
    v.push_back(Loads("HexLinearAddressRecords", "linear.hex",
                      Lines({Linear, HexRecord(0, 0x0000, {1, 2, 3}), HexRecord(0, 0xFFFE, {4, 5, 6, 7}),
                             ":02000004FFFFFC", HexRecord(0, 0xBFFF, {7}), HexRecord(0, 0xFFFF, {8}), HexEof}),
                      {{A, {1, 2, 3}}, {0xFFFCFFFEu, {4, 5, 6, 7}}, {0xFFFFBFFFu, {7}}, {0xFFFFFFFFu, {8}}}, 9));
    // After the segment record the base is F0000, and offset FF00 gives FFF00, which is skipped.
    // Had the linear base been kept, the byte would land at FFFCFF00 and the count would be 3. The
    // second linear record must replace the segment base in the same way.
    v.push_back(Loads("HexSegmentAfterLinearReplacesTheBase", "mixed.hex",
                      Lines({Linear, HexRecord(0, 0x0000, {1}), ":02000002F0000C", HexRecord(0, 0xFF00, {2}), Linear,
                             HexRecord(0, 0x0001, {3}), HexEof}),
                      {{A, {1, 3}}}, 2));
    v.push_back(Loads("HexStartAddressRecordsArePassedOver", "start.hex",
                      Lines({Linear, HexRecord(5, 0, {0xFF, 0xFC, 0, 0}), HexRecord(3, 0, {0, 0, 0, 0}),
                             HexRecord(0, 0x0020, {0x44}), HexEof}),
                      {{A + 0x20, {0x44}}}, 1));
    // Nothing after the end-of-file record is read, not even a broken line.
    v.push_back(Loads("HexEverythingAfterTheEndOfFileIsIgnored", "eof.hex",
                      Lines({Linear, HexRecord(0, 0x0000, {1}), HexEof, HexRecord(0, 0x0010, {2}),
                             HexRecord(0, 0x0020, {3}, +1), "hello\r", ":0200000600", ":00000001FE"}),
                      {{A, {1}}}, 1));
    v.push_back(Loads("HexSameValueTwiceIsFine", "twice.hex",
                      Lines({Linear, HexRecord(0, 0x0000, {1, 2}), HexRecord(0, 0x0001, {2}), HexEof}), {{A, {1, 2}}},
                      3));
    v.push_back(Loads("HexLowerCaseAndLfOnlyAndNoEndOfFile", "lower.hex",
                      Lines({LowerHexDigits(Linear), LowerHexDigits(HexRecord(0, 0x00A0, {0xAB}))}, "\n"),
                      {{A + 0xA0, {0xAB}}}, 1));
    v.push_back(Loads("HexBlankLinesAndTextArePassedOver", "blank.hex",
                      Lines({"", Linear, HexRecord(0, 0x0100, {1}), "", " \t", "; a comment", HexEof, ""}),
                      {{A + 0x100, {1}}}, 1));

    // --- Intel HEX that is refused --------------------------------------------
    v.push_back(Refused("HexDataWithoutAnAddressRecordIsOutOfRange", "data.HEX",
                        Lines({HexRecord(0, 0x1000, {1, 2, 3}), HexEof}), {Range}, R));
    // A record without its colon is text to srec_cat: the data after it lands elsewhere.
    v.push_back(Refused("HexAddressRecordWithoutItsColon", "colon.hex",
                        Lines({Linear.substr(1), HexRecord(0, 0x0000, {1}), HexEof}), {Range}, R));
    v.push_back(Refused("HexBadChecksumLaterLinesStillExamined", "data.hex",
                        Lines({HexRecord(0, 0xFF00, {1, 2}, +1), HexRecord(0, 0x1000, {3}), HexRecord(0, 0x2000, {4}),
                               HexEof}),
                        {Bad(1, Checksum), Range}, X));
    v.push_back(Refused("HexBadDataChecksum", "data.hex",
                        Lines({Linear, HexRecord(0, 0x0000, {1, 2}, -1), HexRecord(0, 0x0010, {3}), HexEof}),
                        {Bad(2, Checksum)}, X));
    // One box is expected although data follows the broken record. For the segment address this
    // also shows that a refused record leaves the base alone: with F0000 in force the data at
    // offset 0010 would fall out of range and add a second box.
    for (const auto& [type, record] : std::vector<std::pair<std::string, std::string>>{
             {"EndOfFile", ":00000001FE"},
             {"SegmentAddress", ":02000002F0000D"},
             {"LinearAddress", ":02000004FFFC00"},
             {"StartSegmentAddress", HexRecord(3, 0, {0, 0, 0, 0}, +1)},
             {"StartLinearAddress", HexRecord(5, 0, {0, 0, 0, 0}, -1)},
         })
        v.push_back(Refused("HexBadChecksumIn" + type, "bad.hex",
                            Lines({Linear, HexRecord(0, 0x0000, {1}), record, HexRecord(0, 0x0010, {2}), HexEof}),
                            {Bad(3, Checksum)}, X));
    v.push_back(Refused("HexTwoValuesForOneAddress", "two.hex",
                        Lines({Linear, HexRecord(0, 0x0000, {1, 2}), HexRecord(0, 0x0001, {3}), HexEof}),
                        {Bad(3, TwoValues(A + 1, 2, 3))}, X));
    // With the base at FFFF0000 the record starts at FFFFFFFE, where 2 of its 4 bytes fit.
    v.push_back(Refused("HexPastTheTopOfTheAddressSpace", "past.hex",
                        Lines({Linear, HexRecord(0, 0x0000, {1}), ":02000004FFFFFC", HexRecord(0, 0xFFFE, {1, 2, 3, 4}),
                               HexEof}),
                        {Bad(4, PastTop(0xFFFFFFFEu, 4))}, R));
    v.push_back(Refused("HexAddressRecordOfThreeBytes", "addr.hex",
                        Lines({Linear, HexRecord(2, 0, {0xF0, 0, 0}), HexRecord(0, 0, {1}), HexEof}),
                        {Bad(2, AddressLength)}, X));
    v.push_back(Refused("HexLinearAddressRecordOfFourBytes", "addr.hex",
                        Lines({Linear, HexRecord(4, 0, {0xFF, 0xFC, 0, 0}), HexRecord(0, 0, {1}), HexEof}),
                        {Bad(2, AddressLength)}, X));
    // The data bytes are a correct upper half, so the address field of 0010 is the only reason to
    // refuse the record.
    v.push_back(Refused("HexAddressRecordWithAnAddress", "addr.hex",
                        Lines({Linear, HexRecord(4, 0x0010, {0xFF, 0xFC}), HexRecord(0, 0, {1}), HexEof}),
                        {Bad(2, AddressField)}, X));
    v.push_back(Refused("HexStartAddressRecordOfTwoBytes", "start.hex",
                        Lines({Linear, HexRecord(3, 0, {0, 0}), HexRecord(0, 0, {1}), HexEof}), {Bad(2, StartLength)}, X));
    v.push_back(Refused("HexStartAddressRecordWithAnAddress", "start.hex",
                        Lines({Linear, HexRecord(5, 0x1234, {0, 0, 0, 0}), HexRecord(0, 0, {1}), HexEof}),
                        {Bad(2, StartField)}, X));
    v.push_back(Refused("HexEndOfFileWithData", "eof.hex", Lines({Linear, HexRecord(0, 0, {1}), HexRecord(1, 0, {1})}),
                        {Bad(3, EofData)}, X));
    v.push_back(Refused("HexUnknownRecordType", "type.hex",
                        Lines({Linear, HexRecord(6, 0, {1}), HexRecord(0, 0, {1}), HexEof}),
                        {Bad(2, "レコードタイプ 06 は読めません")}, X));
    // The count promises 16 data bytes, but the line ends right after it. The next row has not
    // even a count, and gets a message of its own.
    v.push_back(Refused("HexShortLine", "short.hex", Lines({":10"}), {Bad(1, Short(0x10))}, X));
    v.push_back(Refused("HexColonAlone", "short.hex", Lines({Linear, ":", HexEof}), {Bad(2, "バイト数がありません")}, X));
    // The broken record is addressed to the skipped area (F0000 + FF00), so the row also shows
    // that skipped records are checked digit by digit. The first bad character, Z, is the one
    // named.
    v.push_back(Refused("HexNonHex", "nonhex.hex",
                        Lines({":02000002F0000C", ReplaceAt(HexRecord(0, 0xFF00, {0x5A}), 9, "Z?")}),
                        {Bad(2, NonHex('Z'))}, X));
    v.push_back(Refused("HexTrailingBlank", "blank.hex", Lines({Linear, HexRecord(0, 0, {1}) + "\t", HexEof}),
                        {Bad(2, Extra)}, X));
    v.push_back(Refused("HexBareCrLineEnds", "cr.hex", Lines({Linear, HexRecord(0, 0, {1}), HexEof}, "\r"),
                        {Bad(1, BareCr)}, X));
    // srec_cat passes over the first line and puts the data at 0x00000000,
    // out of range here too once the address record is refused.
    v.push_back(Refused("HexUtf8ByteOrderMark", "bom.hex", "\xEF\xBB\xBF" + Lines({Linear, HexRecord(0, 0, {1}), HexEof}),
                        {Bad(1, BomFirst), Range}, R));

    // --- files that hold no firmware -------------------------------------------
    // Nothing but erased flash in ImageStart..CrcEnd, the part an update
    // writes: the load fails and names that range, whatever the format.
    std::vector<std::string> erasedMot, erasedHex;
    // 3C000 / 4000 gives 15 steps, one record at the start of each 16 KB block from FFFC0000 to
    // FFFF8000. The block from FFFFC000 up is left out, as it lies beyond the range an update
    // writes.
    for (uint32_t off = 0; off < 0x3C000; off += 0x4000) {
        erasedMot.push_back(SRecord(3, A + off, std::vector<uint8_t>(32, 0xFF)));
        const uint32_t address = A + off;
        // A HEX data record carries only 16 address bits, so the upper half has to be sent anew at
        // every 64 KB boundary: 4 times here, for FFFC to FFFF.
        if (off % 0x10000 == 0) erasedHex.push_back(HexRecord(4, 0, {uint8_t(address >> 24), uint8_t(address >> 16)}));
        erasedHex.push_back(HexRecord(0, uint16_t(address), std::vector<uint8_t>(255, 0xFF)));
    }
    erasedHex.push_back(HexEof);
    std::string erasedMotText, erasedHexText;
    for (const auto& l : erasedMot) erasedMotText += l + "\r\n";
    for (const auto& l : erasedHex) erasedHexText += l + "\r\n";
    // srec_cat's own verdict on files without data varies: these it refuses.
    const std::set<std::string> srecCatRefuses = {"MotOnlyBlankLines", "HexEmptyFile", "HexOnlyAnEndOfFileRecord",
                                                  "HexOnlyAddressRecords"};
    // This data is real and lies inside the buffer, but above FFFFBFFF, so for an update the file
    // is as good as empty.
    const std::string topOnly = Lines({SRecord(3, 0xFFFFC000u, {1, 2}), SRecord(3, 0xFFFFFFFCu, {3, 4, 5, 6})});
    // Each of these files parses without a complaint about a line; the only box is the one about
    // missing data. The names must match the set above letter for letter, because a name not found
    // there is taken as one srec_cat reads.
    for (const auto& [name, file, content] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"MotEmptyFile", "empty.mot", ""},
             {"MotOnlyS1Records", "s1.mot", Lines({SRecord(1, 0, Pattern(16, 0)), "S9030000FC"})},
             {"MotOnlyHeaderCountAndEnd", "frame.mot", Lines({S0, SRecord(5, 0, {}), "S9030000FC", S7})},
             {"MotOnlyTheTopSixteenKilobytes", "top.mot", topOnly},
             {"MotOnlySkippedFFF00Records", "skip.mot", Lines({SRecord(3, 0x000FFF00u, {1}), SRecord(2, 0xFFFF00u, {2})})},
             {"MotOnlyBlankLines", "blank.mot", "\r\n  \r\n\r\n"},
             {"MotOnlyErasedFlash", "erased.mot", erasedMotText},
             {"HexEmptyFile", "empty.hex", ""},
             {"HexOnlyAnEndOfFileRecord", "eof.hex", Lines({HexEof})},
             {"HexOnlyAddressRecords", "addr.hex", Lines({Linear, ":02000002F0000C", HexEof})},
             {"HexOnlyTheTopSixteenKilobytes", "top.hex",
              Lines({":02000004FFFFFC", HexRecord(0, 0xC000, {1, 2}), HexRecord(0, 0xFFF0, {3}), HexEof})},
             {"HexOnlySkippedFFF00Records", "skip.hex", Lines({":02000002F0000C", HexRecord(0, 0xFF00, {1, 2}), HexEof})},
             {"HexOnlyErasedFlash", "erased.hex", erasedHexText},
         })
        v.push_back(Refused(name, file, content, {NoData}, srecCatRefuses.contains(name) ? X : R));
    return v;
}

// The bytes srec_cat reads from `file` at 0xFFFC0000..0xFFFFFFFF, 0xFF where
// it reads none; nothing when it refuses the file. The file is read once
// whole (srec_cat checks two values for one address only on what reaches its
// output), then the range is taken from that copy.
std::optional<std::vector<uint8_t>> SrecCatReads(const std::string& srecCat, const fs::path& file, bool hex,
                                                 const fs::path& work) {
    const fs::path whole = work / "srec_cat.srec";
    const fs::path out = work / "srec_cat.bin";
    // Sends srec_cat's error output to a file in the work folder, so that expected refusals do not
    // clutter the test output. The second run overwrites the messages of the first.
    const std::string messages = " 2>" + shell::Quote(Utf8(work / "srec_cat.txt"));
    std::error_code ec;
    // Takes away an earlier result, so that ReadBinary below cannot pick up old bytes. The error
    // code keeps a missing file, the usual case, from throwing.
    fs::remove(out, ec);
    // Any non-zero result counts as a refusal. The copy is written with 4-byte addresses, so the
    // second run can read it in one way whatever the format of the source was.
    if (shell::Run(srecCat, shell::Quote(Utf8(file)) + (hex ? " -intel" : " -motorola") + " -o " +
                                shell::Quote(Utf8(whole)) + " -motorola -address-length=4" + messages) != 0)
        return std::nullopt;
    // The range is moved to 0 first: srec_cat cannot name an end of 0x100000000.
    if (shell::Run(srecCat, shell::Quote(Utf8(whole)) + " -motorola -offset -0xFFFC0000 -crop 0 0x40000 -fill 0xFF 0 "
                                                       "0x40000 -o " + shell::Quote(Utf8(out)) + " -binary" + messages) != 0)
        return std::nullopt;
    // The fill makes this 0x40000 bytes long even when the file has no data in the range. Index 0
    // stands for FFFC0000, as in the tool's buffer, so the two can be compared directly.
    return ReadBinary(out);
}

class FileCaseTest : public ImageFixture, public ::testing::WithParamInterface<FileCase> {
  protected:
    // Knows only the three spellings used in the table. A row with another one, such as ".hEx",
    // would be handed to srec_cat as Motorola and be expected to leave an FF buffer when refused,
    // so it has to be added here too.
    bool Hex() const {
        const std::string& n = GetParam().fileName;
        return n.size() > 4 && (n.ends_with(".hex") || n.ends_with(".HEX") || n.ends_with(".Hex"));
    }
    TempDir dir;
};

} // namespace

// Works out the buffer and the pane lines from the row first, then drops the file on the window
// and compares everything the drop leaves: return value, pane, boxes, loaded flag and buffer.
TEST_P(FileCaseTest, Outcome) {
    const FileCase& fc = GetParam();
    const fs::path file = dir / fc.fileName;
    WriteText(file, fc.content);

    std::vector<uint8_t> expected;
    std::vector<std::string> log;
    switch (fc.kind) {
    case Kind::Loads:
        // Starting from FF shows up leftovers as well: a byte of the built-in image that survives
        // the load differs from the expected buffer.
        expected.assign(ImageSize, 0xFF);
        for (const Patch& p : fc.data)
            std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + std::ptrdiff_t(p.address - A));
        // The CRC line is computed from the expected bytes, not from the tool's buffer, so it
        // checks the tool's CRC independently.
        log = {Done(fc.loadedBytes), CrcLine(expected), OK};
        break;
    case Kind::Refused:
        // A refused file leaves nothing for an update to write.
        expected.assign(ImageSize, Hex() ? 0x00 : 0xFF);
        log = {CrcLine(expected), NG};
        break;
    case Kind::NotRead:
        expected = EmbeddedImage();
        // No CRC line either, since nothing was loaded or cleared.
        log = {NG};
        break;
    }

    EXPECT_EQ(DropImageFile(*window, Utf8(file)), fc.kind == Kind::Loads);
    EXPECT_EQ(pane.lines, log);
    EXPECT_EQ(boxes.shown, fc.boxes);
    // Not the same condition as the return value above: for a file that is not read the drop
    // returns false, yet the built-in image stays loaded.
    EXPECT_EQ(cont->ImageLoaded, fc.kind != Kind::Refused);
    ASSERT_EQ(cont->ImageBuffer.size(), expected.size());
    // Compared as a bool on purpose: EXPECT_EQ on two vectors would print their contents on a
    // mismatch.
    EXPECT_TRUE(cont->ImageBuffer == expected) << "buffer differs";
}

// Checks two things apart from each other: that the row's claim about srec_cat holds, and that a
// file the tool loads gives the same bytes in both.
TEST_P(FileCaseTest, AgainstSrecCat) {
    const FileCase& fc = GetParam();
    if (fc.kind == Kind::NotRead) GTEST_SKIP() << "a file the tool does not read";
    const std::string srecCat = shell::InstalledTool(ZK4_SREC_CAT);
    if (srecCat.empty()) GTEST_SKIP() << "srec_cat is not installed here (give it with -DZK4_SREC_CAT=...)";
    const fs::path file = dir / fc.fileName;
    WriteText(file, fc.content);
    const auto reads = SrecCatReads(srecCat, file, Hex(), dir.path());
    EXPECT_EQ(reads.has_value(), fc.srecCat == Reference::Reads) << "srec_cat " << (reads ? "reads" : "refuses")
                                                                  << " the file";
    const bool loaded = DropImageFile(*window, Utf8(file));
    // A refusal ends the test here, because the tool may refuse what srec_cat reads. The opposite
    // is a failure, and the ASSERT also stops the test before an empty result is dereferenced.
    if (loaded) {
        // The one rule: a load is exactly srec_cat's reading.
        ASSERT_TRUE(reads.has_value()) << "the tool loads a file that srec_cat refuses";
        EXPECT_TRUE(cont->ImageBuffer == *reads) << "the tool loaded other bytes than srec_cat reads";
    }
}

// Every row runs through both tests. The row's name replaces the default number, so a failure
// reads like ImageFiles/FileCaseTest.Outcome/MotBadChecksum and a single row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(ImageFiles, FileCaseTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });
