/*
 * Converts UTF-8 path text to std::filesystem paths to answer simple questions about files, and
 * reads numbers and port names from option text. The file system calls take an error_code, so one
 * that fails yields a plain answer, not an exception.
 */
#include "CliFiles.h"

#include <climits>
#include <filesystem>

namespace {
namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

bool Blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(PathOf(path), ec);
    if (ec) return path;
    p = p.lexically_normal().make_preferred();
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

bool NameTaken(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(PathOf(path), ec);
    // A type of none means the query itself failed; such a path is reported as not taken.
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

int IntegerOf(const std::string& text) {
    size_t i = 0, end = text.size();
    while (i < end && Blank(text[i])) ++i;
    while (end > i && Blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return 0;
    long long v = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v stays near ten times INT_MAX at most and long long cannot
        // overflow. Both 2147483648 and -2147483648 give 0.
        if (v > INT_MAX) return 0;
    }
    return int(negative ? -v : v);
}

std::string WithoutDevicePrefix(const std::string& port) {
#ifdef _WIN32
    if (port.rfind("\\\\.\\", 0) == 0) return port.substr(4);
#endif
    return port;
}
