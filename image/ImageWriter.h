// Writing image bytes as a Motorola S-record file (S0 header, S3 data, S7
// end) that the image loader reads back to the same bytes. (The file itself
// is made by the backup's file adapter, update/BackupFile.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Data bytes of one S3 record.
constexpr size_t MotRecordDataBytes = 32;

// The lines of an S-record file, without line ends: an S0 record carrying
// `header` (bytes outside printable ASCII become '?', cut to 64 characters),
// S3 records of MotRecordDataBytes for data[0..count-1] at address.. (every
// record, erased ones too, so the file stands for the whole stretch), and an
// S7 record naming `address` as the start address.
std::vector<std::string> MotLines(const std::string& header, uint32_t address, const uint8_t* data, size_t count);

// The lines joined with CR LF after each, the line end of the Windows tools
// these files travel between.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
