// The folder of a machine's settings file, as the operating system names it.
#include "SystemSettingsFolder.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
// Machine-wide data, where the installer puts the default file: the folder
// Windows calls ProgramData (the value of %ProgramData% unless someone
// changed the environment), never the program's own folder.
TEST(SystemSettingsFolder, IsTheToolsFolderInProgramData) {
    const std::string folder = SystemSettingsFolder();
    const char* programData = std::getenv("ProgramData");
    ASSERT_NE(programData, nullptr);
    std::string expected = programData;
    if (expected.back() != '\\') expected += '\\';
    EXPECT_EQ(folder, expected + "zk4update");
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.substr(1, 2), ":\\") << folder;
}
#else
// An installed program's settings live in the install's settings folder.
TEST(SystemSettingsFolder, IsTheInstallsSettingsFolder) {
    EXPECT_EQ(SystemSettingsFolder(), ZK4_EXPECTED_SETTINGS_DIR);
}
#endif
