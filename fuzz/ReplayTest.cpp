// Every saved input of every fuzz target, run again: the inputs that once
// broke the tool (fuzz/regressions/<target>/) and the seed corpora
// (fuzz/corpus/<target>/). A target that fails a check aborts the program.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
std::vector<fs::path> InputsOf(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(ZK4_FUZZ_DIR) / kind / target;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

size_t Replay(const FuzzTarget& t, const std::string& kind) {
    const std::vector<fs::path> files = InputsOf(kind, t.name);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(t.run(data.data(), data.size()), 0);
    }
    return files.size();
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};
} // namespace

// Test lists name the target, not its bytes.
void PrintTo(const FuzzTarget& t, std::ostream* os) { *os << t.name; }

TEST_P(FuzzReplay, RegressionInputsAndSeedsRunClean) {
    Replay(GetParam(), "regressions");
    EXPECT_GT(Replay(GetParam(), "corpus"), 0u) << "no seed corpus for " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(AllFuzzTargets()),
                         [](const auto& info) { return std::string(info.param.name); });
