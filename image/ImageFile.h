// Loading an image file (Motorola S-records ".MOT", Intel HEX
// ".HEX") into the controller's image buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TFlashWrRXCont;
class TMainWindowCore;

// A file that cannot be opened or read. Its text is the message shown to the
// user (the class library's message for a failed read in the legacy tool).
class ImageFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The message box of a record outside the image range.
inline constexpr const char* OutOfRangeMessage = "データが、範囲外です！！";
// The completion line's text before "[<count>Bytes]".
inline constexpr const char* LoadCompleteText = "プログラムデータ読み込み終了";
// The message box of a file that puts no byte into ImageStart..CrcEnd, the
// part an update writes; it names that range.
std::string NoFirmwareMessage(const TFlashWrRXCont& c);

// The message box of a file refused at one of its lines:
// "ファイルの12行目: <reason>！！".
std::string RecordErrorMessage(size_t line, const std::string& reason);

// Reads `text` as hexadecimal, the last character least significant; 0-9,
// a-f, A-F are digits and every other character counts as the digit 0.
// The empty text gives 0. Fields are at most eight digits. (The record
// parsers take hexadecimal digits only and refuse any other character.)
uint32_t HexValue(std::string_view text);

// The record parsers, one rule for both formats: within the image range a
// load puts exactly the bytes that srec_cat (srecord) reads from the file over
// erased flash (0xFF), or fails. Lines are the file's lines (numbered from 1
// in messages); blank lines and text that does not start like a record are
// passed over, as srec_cat does. A load fails, with the message box of
// RecordErrorMessage for the first such line, on a record that is not whole
// hexadecimal pairs as long as its count says, a checksum that is wrong in
// any record type, a record type that is not known, two values for one
// address (anywhere in the file; the same value twice is fine), data past
// 0xFFFFFFFF, an S5/S6 count that differs from the data records before it,
// Intel HEX address and end records of the wrong length, a record behind a
// byte-order mark and a line broken by a bare CR; later lines are still
// examined. A record whose address lies outside the range fails the load
// with OutOfRangeMessage and stops the parse, except records whose address
// bits 8 to 19 are all set, which are skipped. S-records: S3 records carry
// 32-bit addresses, S2 records 24-bit ones; S1 data is passed over; S0, S5
// to S9 carry no data, and records after an end record are still read.
// Intel HEX: data records (00) of 0 to 255 bytes placed by extended segment
// (02, offsets wrap within the 64 KB segment) or extended linear (04)
// address records; start addresses (03, 05) are passed over, and nothing
// after the end-of-file record (01) is read. A file that leaves only 0xFF in
// ImageStart..CrcEnd, the part an update writes, holds no firmware
// (NoFirmwareMessage). On success the parsers log the completion line
// through AddTrace (not forced); on a failure they clear the buffer
// (S-records to 0xFF, HEX to 0x00) and ImageLoaded. They return the result
// and do not set ImageLoaded on success (the file loaders do).
bool ParseMotLines(TFlashWrRXCont& c, const std::vector<std::string>& lines);
bool ParseHexLines(TFlashWrRXCont& c, const std::vector<std::string>& lines);

// Reads a file (full UTF-8 path) as lines of text: LF or CR LF end a line
// (a bare CR stays in the line, and so does a byte-order mark at the start),
// a last line without an end is kept. Throws ImageFileError when the file
// cannot be opened or read.
std::vector<std::string> ReadTextLines(const std::string& path);

// Read the file, run the parser, set ImageLoaded when it succeeded. A read
// error throws ImageFileError and leaves the buffer and ImageLoaded as they
// were.
bool LoadMotFile(TFlashWrRXCont& c, const std::string& path);
bool LoadHexFile(TFlashWrRXCont& c, const std::string& path);

// Chooses the loader by the extension in upper case (".MOT", ".HEX"); any
// other extension returns false and changes nothing. After either loader it
// logs "CRC: XXXX" through AddTrace (not forced). Read errors pass through.
bool LoadImageFile(TFlashWrRXCont& c, const std::string& path);

// The main window's handling of a dropped file:
// LoadImageFile, then the forced log line "OK: Read ROM Data" or
// "NG: Read ROM Data" through AddLog. A read error is shown as a message box
// (its text) instead, without the OK/NG line, and the buffer is unchanged.
// Returns LoadImageFile's result (false after a read error); `readError`,
// when given, tells a file that could not be read from one that was refused.
bool DropImageFile(TMainWindowCore& w, const std::string& path, bool* readError = nullptr);
