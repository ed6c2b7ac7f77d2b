// File names and numbers as the command line takes them (UTF-8 paths, read
// through std::filesystem, which uses the wide-character calls on Windows).
#pragma once

#include <string>

// `path` made absolute against the current folder, without "." and ".."
// parts (as the program always named its files in messages and records).
std::string AbsolutePath(const std::string& path);

// True when both names lead to one existing file.
bool SameFile(const std::string& a, const std::string& b);

// True when something is at `path`: a file, a folder, a symbolic link (also
// one that leads nowhere).
bool NameTaken(const std::string& path);

// A whole number as the options always took one: blanks around it and a
// sign allowed; 0 when the text is no such number.
int IntegerOf(const std::string& text);

// A Windows device name "\\.\COM12" without its "\\.\" (elsewhere the text as it is).
std::string WithoutDevicePrefix(const std::string& port);
