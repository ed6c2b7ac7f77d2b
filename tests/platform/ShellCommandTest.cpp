// The command lines the tests hand to the system's command interpreter: a
// program in a folder with blanks and a quote in its name, given arguments
// that the interpreter would otherwise take apart, runs, receives them whole,
// and its exit code comes back.
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#if defined(_WIN32)
#include <process.h>
#define ZK4_GETPID _getpid
#else
#include <unistd.h>
#define ZK4_GETPID getpid
#endif

namespace fs = std::filesystem;

namespace {

std::string Text(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ShellCommandTest : public ::testing::Test {
  protected:
    ShellCommandTest() {
        // One folder per test and process: tests run side by side.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = fs::temp_directory_path() / ("zk4 shell's test " + std::to_string(ZK4_GETPID()) + " " + test);
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The stand-in tool, copied to where a blank in its path matters.
        const fs::path built = ZK4_ARGS_TO_FILE;
        tool = folder / ("the tool" + built.extension().string());
        fs::copy_file(built, tool);
        fs::permissions(tool, fs::perms::owner_all, fs::perm_options::add);
        out = folder / "its output.txt";
    }
    ~ShellCommandTest() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The tool's arguments: where to write, the exit code, then `args`.
    std::string Args(int code, const std::string& args) const {
        return shell::Quote(Text(out)) + " " + std::to_string(code) + (args.empty() ? "" : " " + args);
    }

    fs::path folder, tool, out;
};

} // namespace

TEST_F(ShellCommandTest, QuotedProgramRunsAndItsExitCodeComesBack) {
    for (int code : {0, 7}) {
        const std::string args = Args(code, shell::Quote("one"));
        EXPECT_EQ(shell::Run(Text(tool), args), code) << shell::CommandLine(Text(tool), args);
        EXPECT_EQ(ReadAll(out), "one\n");
    }
}

TEST_F(ShellCommandTest, QuotedArgumentsArriveWhole) {
#if defined(_WIN32)
    // cmd.exe's own characters inside quotes; Windows paths hold no quotes.
    const std::string awkward = "two  blanks & an ampersand | a bar > a bracket";
#else
    const std::string awkward = "it's $HOME, `date`, \"quoted\", \\ and  two  blanks";
#endif
    const std::string args = Args(0, shell::Quote(awkward) + " " + shell::Quote(Text(folder / "a path")));
    ASSERT_EQ(shell::Run(Text(tool), args), 0) << shell::CommandLine(Text(tool), args);
    EXPECT_EQ(ReadAll(out), awkward + "\n" + Text(folder / "a path") + "\n");
}

TEST_F(ShellCommandTest, MissingProgramIsAFailureNotASuccess) {
    EXPECT_NE(shell::Run(Text(folder / "no such tool"), Args(0, "")), 0);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ShellCommandTest, ToolsTheBuildDidNotFindCountAsMissing) {
    EXPECT_EQ(shell::InstalledTool(Text(tool)), Text(tool));
    EXPECT_EQ(shell::InstalledTool(""), "");
    EXPECT_EQ(shell::InstalledTool("ZK4_SREC_CAT-NOTFOUND"), "");
    EXPECT_EQ(shell::InstalledTool(Text(folder / "removed since")), "");
    EXPECT_EQ(shell::InstalledTool(Text(folder)), ""); // a folder is no program
}
