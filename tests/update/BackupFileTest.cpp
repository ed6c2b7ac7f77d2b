// The backup's file as the operating system makes it: it appears under its
// name only when complete, never takes the place of a file nobody agreed to
// replace (one that was there, or one that appeared meanwhile, as when two
// runs are given one name), and a symbolic link planted at its temporary name
// sends nothing elsewhere.
#include "BackupFileOs.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct BackupFile : ::testing::Test {
    BackupFile() {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() / ("zk4-backup-file-" + std::to_string(counter++) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~BackupFile() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // What the folder holds besides `except`.
    std::vector<std::string> Others(const std::vector<std::string>& except) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = Utf8(e.path().filename());
            if (std::find(except.begin(), except.end(), n) == except.end()) names.push_back(n);
        }
        return names;
    }
    fs::path dir;
};
} // namespace

TEST_F(BackupFile, AppearsOnlyWhenCompleteAndLeavesNothingElse) {
    int n = 0;
    TOsBackupFiles files([&] { return "u" + std::to_string(n++); });
    const fs::path target = dir / "backup.mot";
    const fs::path temp = dir / TOsBackupFiles::TemporaryName("backup.mot", "u0");
    std::string error;
    {
        auto file = files.Begin(Utf8(target), false, error);
        ASSERT_TRUE(file) << error;
        // The temporary file is in the target's folder, the name is still free.
        EXPECT_TRUE(fs::exists(temp));
        EXPECT_FALSE(fs::exists(target));
        // Dropped without a commit, as after a failed read-out.
    }
    EXPECT_TRUE(fs::is_empty(dir));

    auto file = files.Begin(Utf8(target), false, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Commit("S0030000FC\r\n", error)) << error;
    EXPECT_EQ(ReadAll(target), "S0030000FC\r\n");
    EXPECT_EQ(Others({"backup.mot"}), std::vector<std::string>{});
}

TEST_F(BackupFile, AFileThatIsThereIsReplacedOnlyWhenThatWasAgreed) {
    TOsBackupFiles files;
    const fs::path target = dir / "backup.mot";
    Write(target, "the backup of yesterday");
    std::string error;
    EXPECT_FALSE(files.Begin(Utf8(target), false, error));
    EXPECT_EQ(error, BackupFileExistsText);
    EXPECT_EQ(ReadAll(target), "the backup of yesterday");
    EXPECT_EQ(Others({"backup.mot"}), std::vector<std::string>{});

    // The desktop's save dialog asked about this very name, and the person said yes.
    auto file = files.Begin(Utf8(target), true, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Commit("new", error)) << error;
    EXPECT_EQ(ReadAll(target), "new");
}

TEST_F(BackupFile, TwoRunsGivenOneNameAtOnceNeverLoseAFile) {
    // Both start while the name is free; the first to finish takes it, the
    // second fails (its update then erases nothing) and the first file stays.
    TOsBackupFiles files;
    const fs::path target = dir / "backup.mot";
    std::string error;
    auto a = files.Begin(Utf8(target), false, error);
    auto b = files.Begin(Utf8(target), false, error);
    ASSERT_TRUE(a && b) << error;
    ASSERT_TRUE(a->Commit("device A", error)) << error;
    EXPECT_FALSE(b->Commit("device B", error));
    EXPECT_EQ(error, BackupFileExistsText);
    EXPECT_EQ(ReadAll(target), "device A");
    b.reset();
    EXPECT_EQ(Others({"backup.mot"}), std::vector<std::string>{});

}

TEST_F(BackupFile, ASymbolicLinkAtTheTemporaryNameIsNotFollowed) {
    int n = 0;
    TOsBackupFiles files([&] { return "u" + std::to_string(n++); });
    const fs::path target = dir / "backup.mot";
    const fs::path victim = dir / "victim.txt";
    Write(victim, "keep me");
    std::error_code ec;
    fs::create_symlink(victim, dir / TOsBackupFiles::TemporaryName("backup.mot", "u0"), ec);
    if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
    std::string error;
    auto file = files.Begin(Utf8(target), false, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->Commit("backup", error)) << error;
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_EQ(ReadAll(target), "backup");
    EXPECT_TRUE(fs::is_symlink(dir / TOsBackupFiles::TemporaryName("backup.mot", "u0"))) << "the planted link stays";
    EXPECT_EQ(n, 2) << "a second temporary name was taken";

    // A link at the name itself (dangling or not) is a file that is there.
    const fs::path linked = dir / "linked.mot";
    fs::create_symlink(dir / "nowhere", linked, ec);
    EXPECT_FALSE(files.Begin(Utf8(linked), false, error));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(BackupFile, ANameThatCannotBeMadeFailsAtTheBeginning) {
    TOsBackupFiles files;
    fs::create_directories(dir / "folder.mot");
    for (const fs::path& p : {dir / "missing" / "backup.mot", dir / "folder.mot"}) {
        std::string error;
        EXPECT_FALSE(files.Begin(Utf8(p), false, error)) << Utf8(p);
        EXPECT_FALSE(error.empty()) << Utf8(p);
        EXPECT_FALSE(files.Begin(Utf8(p), true, error)) << Utf8(p) << ": not even when replacing is agreed";
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_directory(dir / "folder.mot"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.mot"));
}
