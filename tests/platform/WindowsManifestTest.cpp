// The application manifest that the build embeds into every Windows program
// (the programs and these tests alike): Windows reads it from the program's
// resources, so that is where it is looked for.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {
// Resource 1 of type RT_MANIFEST of this program, empty when there is none.
std::string EmbeddedManifest() {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}
} // namespace
#endif

TEST(WindowsManifest, ProgramsOpenLongPathsAndRunWithTheUsersRights) {
#if defined(_WIN32)
    const std::string manifest = EmbeddedManifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest in the program";
    // Paths past 260 characters (image files deep in a folder tree).
    EXPECT_NE(manifest.find("longPathAware>true<"), std::string::npos) << manifest;
    // Not taken for an installer because of "update" in the program's name.
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
#else
    GTEST_SKIP() << "a manifest is a Windows program's resource; this is not Windows";
#endif
}
