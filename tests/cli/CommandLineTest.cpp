// The command line's options read as zk4update-cli has always read them: a
// table of argument lists with what they give.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {
// The third string names an option's value; left empty, the option is a flag and refuses one, as
// the --yes=1 row shows. "worker" has no description, which keeps it out of the help.
TCommandLine Parser() {
    return TCommandLine({{"image", "Load FILE.", "FILE"},
                         {"port", "The port.", "PORT"},
                         {"yes", "Do not wait.", ""},
                         {"worker", "", ""}});
}
} // namespace

// The rows fix the less obvious rules. A word after --port is its value even when it begins with a
// dash, only the first = splits name from value, and after -- everything is positional. A single
// dash starts a group of one-letter options, so -port is four unknown ones.
TEST(CommandLine, ArgumentListsReadAsTheyAlwaysWere) {
    struct Row {
        std::vector<std::string> args;
        std::string error;             // empty: parsed
        // With a repeated option this is the last value given: a.mot then b.mot reads as b.mot,
        // while Values keeps them all in order.
        std::string image;             // Value("image")
        std::vector<std::string> ports; // Values("port")
        std::vector<std::string> positional = {};
    };
    // clang-format off
    const Row rows[] = {
        {{"--port", "COM3", "--port=COM4", "--yes"}, "", "", {"COM3", "COM4"}},
        {{"--image", "a.mot", "--image", "b.mot"}, "", "b.mot", {}},
        {{"--port", "-x"}, "", "", {"-x"}},
        {{"--image="}, "", "", {}},
        {{"--image=a=b.mot"}, "", "a=b.mot", {}},
        {{"extra", "--yes", "-", "--", "--port", "x"}, "", "", {}, {"extra", "-", "--port", "x"}},
        {{"--image"}, "Missing value after '--image'.", "", {}},
        {{"--yes=1"}, "Unexpected value after '--yes'.", "", {}},
        {{"--nope"}, "Unknown option 'nope'.", "", {}},
        {{"--nope", "--Port", "COM3"}, "Unknown options: nope, Port.", "", {}, {"COM3"}},
        {{"-port", "COM3"}, "Unknown options: p, o, r, t.", "", {}, {"COM3"}},
        {{"---yes"}, "Unknown option '-yes'.", "", {}},
    };
    // clang-format on
    for (const Row& r : rows) {
        // A new parser for each row, so no values or errors carry over.
        TCommandLine p = Parser();
        std::string joined;
        for (const auto& a : r.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(p.Parse(r.args), r.error.empty());
        EXPECT_EQ(p.ErrorText(), r.error);
        EXPECT_EQ(p.Value("image"), r.image);
        EXPECT_EQ(p.Values("port"), r.ports);
        // Checked for refused lists too: an unknown option takes no value, so in "--nope --Port
        // COM3" the COM3 is left as positional.
        EXPECT_EQ(p.Positional(), r.positional);
    }
}

TEST(CommandLine, HelpVersionAndTheOrderOptionsCameIn) {
    TCommandLine p = Parser();
    ASSERT_TRUE(p.Parse({"-h", "--port", "A", "--yes", "--port", "B", "-v"}));
    EXPECT_TRUE(p.HelpWanted());
    EXPECT_TRUE(p.VersionWanted());
    EXPECT_TRUE(p.IsSet("yes"));
    EXPECT_FALSE(p.IsSet("image"));
    // Short forms are listed under their long names, and a repeated option appears each time it
    // was given.
    EXPECT_EQ(p.OptionNames(), (std::vector<std::string>{"help", "port", "yes", "port", "version"}));
}

TEST(CommandLine, HelpListsTheVisibleOptionsWrapped) {
    TCommandLine p({{"image", "Load FILE (.MOT S-records or .HEX Intel HEX) instead of the built-in image, as a "
                              "file dropped on the main window; 書込設定 at the end.",
                     "FILE"},
                    {"yes", "Do not wait.", ""},
                    {"worker", "", ""}});
    const std::string help = p.HelpText("zk4update-cli", "The tool.\n\nExit status:\n   0  OK");
    EXPECT_EQ(help.rfind("Usage: zk4update-cli [options]\nThe tool.\n\nExit status:\n   0  OK\n\nOptions:\n", 0), 0u)
        << help;
    EXPECT_NE(help.find("\n  --image <FILE>  Load FILE"), std::string::npos) << help;
    // Descriptions start in one column: "--image <FILE>" is 14 characters plus two spaces, so
    // "--yes" is padded with 11.
    EXPECT_NE(help.find("\n  --yes           Do not wait.\n"), std::string::npos) << help;
    EXPECT_EQ(help.find("worker"), std::string::npos);
    size_t start = 0;
    while (start < help.size()) {
        const size_t end = help.find('\n', start);
        // Lengths here are bytes. Each of the four wide characters takes three bytes but two
        // columns, so a line of 79 columns may hold 83 bytes.
        EXPECT_LE(end - start, 79u + 4u) << help.substr(start, end - start); // 書込設定: four wide characters
        start = end + 1;
    }
}
