/*
 * Exercises folder creation and the two folder lookups against the real file system. Creation runs
 * inside a temporary folder, and the result is checked with a plain stat rather than by the
 * functions under test.
 */
#include "sys/directory.h"

#include "bytewrite/bytewrite.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// A path that can't be reached counts as no folder, so a false answer covers both a missing entry
// and a file.
bool isdir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(Directory, CreatesEveryMissingFolder) {
    testsupport::TempDir dir;
    // The backslash counts as a separator: a\b/c makes three nested folders.
    EXPECT_TRUE(sys::make_directory((dir.path() + "/a\\b/c").c_str()));
    EXPECT_TRUE(isdir(dir / "a/b/c"));
    EXPECT_TRUE(sys::make_directory((dir.path() + "/a/b").c_str())); // already there
}

TEST(Directory, FollowsTheSpellingOnDisk) {
    testsupport::TempDir dir;
    ASSERT_TRUE(sys::make_directory((dir.path() + "/User").c_str()));
    EXPECT_TRUE(sys::make_directory((dir.path() + "/USER/ditties").c_str()));
    EXPECT_TRUE(isdir(dir / "User/ditties"));
    // The request for USER must have gone into the existing User and not made a sibling that
    // differs only in case.
    EXPECT_FALSE(isdir(dir / "USER"));
}

TEST(Directory, AFileInTheWayFails) {
    testsupport::TempDir dir;
    ASSERT_TRUE(bytewrite::WriteFile(dir / "f", {1}));
    EXPECT_FALSE(sys::make_directory((dir.path() + "/f").c_str()));
    EXPECT_FALSE(sys::make_directory((dir.path() + "/f/g").c_str()));
    EXPECT_FALSE(sys::make_directory(""));
}

TEST(Directory, UserDataFolderFollowsXdg) {
    const char* oldxdg = std::getenv("XDG_DATA_HOME");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string saved = oldxdg ? oldxdg : "";
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ("/data/x", sys::user_data_folder());
    // A relative value is not a valid XDG folder: fall back to HOME.
    setenv("XDG_DATA_HOME", "rel", 1);
    const char* home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(std::string(home) + "/.local/share", sys::user_data_folder());
    }
    // An unset variable and an empty one are different states, so the old pointer, not the saved
    // text, decides how to restore it.
    if (oldxdg)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Directory, ExecutableFolderHoldsTheProgram) {
    const std::string folder = sys::executable_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(isdir(folder));
    EXPECT_EQ('/', folder[0]);
}
