// Writing image bytes as a Motorola S-record file (S0 header, S3 data, S7
// end) that the image loader reads back to the same bytes, and putting a file
// in place only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A file that appears under its name only when it is complete: Begin creates
// a temporary file beside it (the name with ".tmp" added), Commit writes the
// content there, flushes and closes it, then renames it over the name. A file
// already under that name stays as it was until then. Dropping the object
// without Commit removes the temporary file. Paths are UTF-8.
class TFileReplacement {
  public:
    TFileReplacement() = default;
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // False with `error` set when the temporary file cannot be created (no
    // such folder, no permission, the name is a folder).
    bool Begin(const std::string& path, std::string& error);
    // False with `error` set when writing, flushing or the rename fails; the
    // temporary file is removed then.
    bool Commit(const std::string& content, std::string& error);

  private:
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::ofstream out_;
    bool pending_ = false;
};

// The lines joined with CR LF after each, the line end of the Windows tools
// these files travel between.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
