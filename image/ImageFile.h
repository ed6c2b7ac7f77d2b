// Loading an image file (Motorola S-records ".MOT", Intel HEX
// ".HEX") into the controller's image buffer.
#pragma once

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

// Reads `text` as hexadecimal, the last character least significant; 0-9,
// a-f, A-F are digits and every other character counts as the digit 0.
// The empty text gives 0. Fields are at most eight digits.
uint32_t HexValue(std::string_view text);

// The record parsers. Lines are UTF-8 text; field positions count
// characters (code points); blank lines are skipped. Both start from an
// erased image (all 0xFF) and write each record at its own MCU address. The
// HEX parser takes data (00), extended segment address (02) and extended
// linear address (04) records. A load fails on a checksum error, on a record
// outside the range (OutOfRangeMessage, parsing stops) and when no byte lands
// in ImageStart..CrcEnd (NoFirmwareMessage). On success they log the
// completion line through AddTrace (not forced); on a failure they clear the
// buffer (S-records to 0xFF, HEX to 0x00) and ImageLoaded. They return the
// result and do not set ImageLoaded on success (the file loaders do).
bool ParseMotLines(TFlashWrRXCont& c, const std::vector<std::string>& lines);
bool ParseHexLines(TFlashWrRXCont& c, const std::vector<std::string>& lines);

// Reads a file (full UTF-8 path) as lines of text: CR LF, LF or CR end a
// line, a UTF-8 byte-order mark is dropped, a last line without an end is
// kept. Throws ImageFileError when the file cannot be opened or read.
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
