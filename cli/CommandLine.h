// The command line's options, read without Qt in the way zk4update-cli has
// always read them (the way of Qt's QCommandLineParser, which it used):
//
// - "--name", "--name value" and "--name=value"; a value is taken whatever
//   it starts with ("--port -x" is the port "-x"); "--name=" is an empty value.
// - An option given again adds a value: Value() is the last, Values() all.
// - "-h", "-v" (and "-?" on Windows) are the short forms of --help and
//   --version; a word after one dash is read as short options letter by
//   letter ("-port" is four unknown options).
// - "--" ends the options; "-" and every other word is a positional argument.
// - Errors, as the text of ErrorText(): "Unknown option 'x'.", "Unknown
//   options: x, y.", "Missing value after '--image'.", "Unexpected value
//   after '--yes'." Parsing goes on after an error, so every unknown option
//   is named.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TOptionSpec {
    std::string name;  // without the dashes
    std::string help;  // empty: hidden from the help
    std::string value; // the value's name in the help; empty: a switch
};

class TCommandLine {
  public:
    explicit TCommandLine(std::vector<TOptionSpec> options);

    // `args`: the arguments after the program's name. False on an error.
    bool Parse(const std::vector<std::string>& args);
    std::string ErrorText() const;

    bool IsSet(std::string_view name) const;
    std::string Value(std::string_view name) const;
    std::vector<std::string> Values(std::string_view name) const;
    const std::vector<std::string>& Positional() const { return positional_; }
    // The options found, one entry per time given, in the order given.
    const std::vector<std::string>& OptionNames() const { return found_; }

    bool HelpWanted() const { return help_; }
    bool VersionWanted() const { return version_; }

    // "Usage: <program> [options]", the description, and every option that
    // has a help text, with the help wrapped to 79 columns (a full-width
    // character takes two).
    std::string HelpText(const std::string& program, const std::string& description) const;

  private:
    const TOptionSpec* Find(std::string_view name) const;
    bool TakeValue(const TOptionSpec& o, const std::string& arg, size_t& i, const std::vector<std::string>& args);

    std::vector<TOptionSpec> options_;
    std::vector<std::pair<std::string, std::string>> values_; // (name, value) in order
    std::vector<std::string> found_, unknown_, positional_;
    std::string error_;
    bool help_ = false, version_ = false;
};
