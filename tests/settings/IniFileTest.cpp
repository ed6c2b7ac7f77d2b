// The deployment file read without Qt: a table of files, each with what
// reading it gives (keys and sections case-sensitive as on Linux, and in any
// case as on Windows), and the choice of the file.
#include "DeploymentSource.h"
#include "IniFileCases.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(IniFile, DeploymentFilesReadAsTheTableSays) {
    for (const IniCase& c : IniCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome(ReadDeploymentText(c.content, "f.ini", true), "f.ini"), c.expected);
        const std::string caseless = c.expectedCaseless.empty() ? c.expected : c.expectedCaseless;
        EXPECT_EQ(Outcome(ReadDeploymentText(c.content, "f.ini", false), "f.ini"), caseless);
    }
}

class DeploymentFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zk4-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Utf8(const fs::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    }
    std::string Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return Utf8(p);
    }
    fs::path dir;
};

TEST_F(DeploymentFileOnDisk, ReadFromAJapaneseFolderOrRefusedNamingTheFile) {
    const std::string path = Write(dir / fs::path(u8"配備設定") / "zk4update.ini", IniCases().front().content);
    const TDeploymentResult r = ReadDeploymentFile(path);
    ASSERT_TRUE(r.settings) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(r.settings->GuardCode, "123456789");

    for (const std::string& bad : {Utf8(dir / "none.ini"), Utf8(dir)}) {
        const TDeploymentResult none = ReadDeploymentFile(bad);
        EXPECT_FALSE(none.settings);
        ASSERT_EQ(none.errors.size(), 1u);
        EXPECT_EQ(none.errors[0], bad + ": the settings file cannot be read");
    }
}

TEST_F(DeploymentFileOnDisk, ShippedDemoFileIsValid) {
    const TDeploymentResult r = ReadDeploymentFile(ZK4_SOURCE_DIR "/resources/zk4update.ini");
    EXPECT_TRUE(r.settings) << (r.errors.empty() ? "" : r.errors[0]);
}

TEST_F(DeploymentFileOnDisk, TheOptionThenTheEnvironmentThenBesideTheProgramThenTheSystemFolder) {
    const std::string program = Utf8(dir / "bin"), system = Utf8(dir / "etc"), none = Utf8(dir / "none");
    const std::string name = DeploymentFileName;
    const std::string inSystem = Write(dir / "etc" / name, "");
    const std::string beside = Utf8(dir / "bin" / name);
    // An installed program: nothing beside it, the file with the system's settings.
    EXPECT_EQ(DeploymentFilePathFor("", "", program, system), inSystem);
    // Nowhere: the error names the file beside the program.
    EXPECT_EQ(DeploymentFilePathFor("", "", none, none), Utf8(dir / "none" / name));
    EXPECT_EQ(DeploymentFilePathFor("", "", program, ""), beside);
    // A program in its build folder: the file beside it wins.
    Write(dir / "bin" / name, "");
    EXPECT_EQ(DeploymentFilePathFor("", "", program, system), beside);
    // The option, then the environment, come before both.
    EXPECT_EQ(DeploymentFilePathFor("", "/site/zk4.ini", program, system), "/site/zk4.ini");
    EXPECT_EQ(DeploymentFilePathFor("given.ini", "/site/zk4.ini", program, system), "given.ini");
}
