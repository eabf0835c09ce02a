/*
 * Exercises file access by paths in any letter case and with either slash on a case-sensitive
 * disk: resolving, opening, mapping, deleting and searching. The fixture builds a small tree in a
 * temporary folder, and the tests reach it through other spellings and compare the results with
 * the true names. The resolver remembers spellings and scanned folders for the whole process, so
 * SetUp clears that memory before it builds the tree. Error codes are read through lasterror after
 * the failing call.
 */
#include "sys/dirsearch.h"
#include "sys/diskfile.h"
#include "sys/lasterror.h"
#include "sys/path.h"
#include "sys/volume.h"

#include "bytewrite/bytewrite.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using bytewrite::WriteFile;
using testsupport::TempDir;

namespace {

class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys::path_forget();
        std::filesystem::create_directories(dir / "FE/Art");
        ASSERT_TRUE(WriteFile(dir / "FE/local.viv", {1, 2, 3}));
        ASSERT_TRUE(WriteFile(dir / "FE/Art/Logo.FSH", {4}));
        // Folders changed just now are rescanned on a miss; age them.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        // This comes after the writes, because creating an entry sets its folder's time to now.
        for (const char* d : {"", "/FE", "/FE/Art"})
            std::filesystem::last_write_time(dir.path() + d, past);
    }
    // Drops the success flag, so it also serves for paths that don't exist.
    std::string real(const std::string& gamepath) {
        std::string out;
        sys::path_resolve(gamepath.c_str(), out);
        return out;
    }
    TempDir dir;
};

} // namespace

TEST_F(PathTest, ResolvesAnySpellingToTheDisk) {
    const std::string want = dir / "FE/Art/Logo.FSH";
    // The last spelling steps back out of local.viv, which is a file. The system would refuse such
    // a path, so the resolver has to work out the dots itself.
    for (const char* spelling : {"/fe/art/logo.fsh", "/FE/ART/LOGO.FSH", "\\Fe\\aRt\\lOgO.fSh",
                                 "/fe//art/./logo.fsh", "/fe/local.viv/../art/LOGO.fsh"}) {
        std::string out;
        EXPECT_TRUE(sys::path_resolve((dir.path() + spelling).c_str(), out)) << spelling;
        EXPECT_EQ(out, want) << spelling;
    }
}

TEST_F(PathTest, MissingPartsKeepTheCallersSpelling) {
    std::string out;
    EXPECT_FALSE(sys::path_resolve((dir.path() + "/fe/art/New/File.txt").c_str(), out));
    // The parts that exist take the disk's spelling and the rest stays as given, which leaves a
    // usable path for creating the file.
    EXPECT_EQ(out, dir / "FE/Art/New/File.txt");
    EXPECT_EQ(sys::lasterror(), ENOENT);
    EXPECT_FALSE(sys::path_resolve("", out));
}

TEST_F(PathTest, RelativePathsFollowTheWorkingDirectory) {
    std::string old;
    ASSERT_TRUE(sys::get_directory(old));
    ASSERT_TRUE(sys::set_directory((dir.path() + "/fe").c_str()));
    EXPECT_EQ(real("art\\logo.fsh"), dir / "FE/Art/Logo.FSH");
    EXPECT_EQ(real("..\\FE\\LOCAL.VIV"), dir / "FE/local.viv");
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_TRUE(sys::set_directory(old.c_str()));
    EXPECT_FALSE(sys::set_directory((dir.path() + "/nowhere").c_str()));
    EXPECT_EQ(sys::lasterror(), ENOENT);
}

TEST_F(PathTest, ScansADirectoryOnceUntilItChanges) {
    // The counter is not assumed to start at zero, so the test compares readings.
    const auto scans = sys::path_scancount();
    real(dir.path() + "/fe/art/logo.fsh");
    const auto after_first = sys::path_scancount();
    EXPECT_GT(after_first, scans);
    real(dir.path() + "/Fe/ARt/LOGO.fsh");
    EXPECT_EQ(sys::path_scancount(), after_first); // learnt spellings
    // The name is unknown, but its folder was already scanned and is an hour old, so neither miss
    // costs a scan.
    real(dir.path() + "/fe/art/absent.fsh");
    real(dir.path() + "/fe/art/absent.fsh");
    EXPECT_EQ(sys::path_scancount(), after_first); // scanned folder, unchanged
    // Opening a name the folder lacks neither rescans it nor forgets the
    // spellings learnt along the path.
    for (int i = 0; i < 2; ++i)
        EXPECT_LT(sys::file_open((dir.path() + "/Fe/ART/absent.fsh").c_str(), {}), 0);
    EXPECT_EQ(sys::lasterror(), ENOENT);
    EXPECT_EQ(sys::path_scancount(), after_first);
    // A file created behind the cache's back under another case is found.
    ASSERT_TRUE(WriteFile(dir / "FE/Art/Absent.FSH", {5}));
    // Creating the file gave the folder a new modification time, so the earlier miss no longer
    // counts.
    EXPECT_EQ(real(dir.path() + "/fe/art/absent.fsh"), dir / "FE/Art/Absent.FSH");
}

TEST_F(PathTest, OpenRecoversFromAStaleSpelling) {
    // Teaches the resolver the old spelling, which the rename then makes wrong.
    EXPECT_EQ(real(dir.path() + "/fe/local.viv"), dir / "FE/local.viv");
    std::filesystem::rename(dir / "FE/local.viv", dir / "FE/LOCAL.viv");
    int fd = sys::file_open((dir.path() + "/fe/local.viv").c_str(), {});
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys::file_size(fd), 3);
    EXPECT_TRUE(sys::file_close(fd));
}

// Takes one file through the creation modes in turn; each step relies on the state the step before
// left behind.
TEST_F(PathTest, CreationModes) {
    const std::string path = dir.path() + "/fe/new.dat";
    sys::FileOpen rw{true, sys::FileCreate::OpenExisting, false};
    EXPECT_LT(sys::file_open(path.c_str(), rw), 0);
    EXPECT_EQ(sys::lasterror(), ENOENT);

    rw.create = sys::FileCreate::CreateNew;
    int fd = sys::file_open(path.c_str(), rw);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys::file_pwrite(fd, "abcdef", 6, 0), 6);
    // Two bytes at offset 10 make the size 12 and leave bytes 6 to 9 unwritten.
    EXPECT_EQ(sys::file_pwrite(fd, "XY", 2, 10), 2); // grows with a gap
    EXPECT_EQ(sys::file_size(fd), 12);
    char buf[8] = {};
    // Reads bytes 4 to 11, exactly up to the end; the first two are the e and f written at the
    // start.
    EXPECT_EQ(sys::file_pread(fd, buf, 8, 4), 8);
    EXPECT_EQ(std::string(buf, 2), "ef");
    // A read past the end gives 0, not an error.
    EXPECT_EQ(sys::file_pread(fd, buf, 8, 100), 0);
    EXPECT_TRUE(sys::file_setsize(fd, 3));
    EXPECT_EQ(sys::file_size(fd), 3);
    sys::file_close(fd);
    // The other case still finds new.dat, so CreateNew refuses rather than make a second file
    // beside it.
    EXPECT_LT(sys::file_open((dir.path() + "/FE/NEW.DAT").c_str(), rw), 0); // exists
    EXPECT_EQ(sys::lasterror(), EEXIST);

    rw.create = sys::FileCreate::TruncateExisting;
    fd = sys::file_open((dir.path() + "/FE/NEW.DAT").c_str(), rw);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys::file_size(fd), 0);
    sys::file_close(fd);

    EXPECT_LT(sys::file_open((dir.path() + "/fe").c_str(), {}), 0); // a folder
    EXPECT_TRUE(sys::file_delete((dir.path() + "/fe/NEW.dat").c_str()));
    EXPECT_FALSE(sys::file_delete((dir.path() + "/fe/NEW.dat").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "FE/new.dat"));
}

TEST_F(PathTest, MapsAWholeFile) {
    int fd = sys::file_open((dir.path() + "/fe/local.viv").c_str(), {});
    ASSERT_GE(fd, 0);
    auto* view = static_cast<const unsigned char*>(sys::file_map(fd, 3, false));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[2], 3);
    sys::file_unmap(const_cast<unsigned char*>(view), 3);
    // An empty mapping gives null; mmap itself rejects a length of zero.
    EXPECT_EQ(sys::file_map(fd, 0, false), nullptr);
    sys::file_close(fd);
}

TEST_F(PathTest, VolumesNumberAbsolutePathsOnly) {
    const int v = sys::volume_number((dir.path() + "/fe/local.viv").c_str());
    EXPECT_GE(v, 1);
    EXPECT_LE(v, sys::kMaxVolumes);
    // The file need not exist: the number comes out the same as for its neighbour that does.
    EXPECT_EQ(sys::volume_number((dir.path() + "/FE/missing/x").c_str()), v);
    EXPECT_EQ(sys::volume_number("fe/local.viv"), 0);
    // Starts with a slash, but the bar makes it no plain disk path, so it gets 0 like a relative
    // one.
    EXPECT_EQ(sys::volume_number("/x.viv|member"), 0);
    EXPECT_GT(sys::volume_freespace(dir.path().c_str()), 0u);
    EXPECT_EQ(sys::volume_freespace((dir.path() + "/nowhere/at/all").c_str()), 0u);
}

// Matching ignores case and must cover the whole name, so save1.gamx fails against *.gam. The last
// case has five stars and no b to find; a matcher that tried every way of sharing out the letters
// would take very long over it.
TEST(Wildcard, Matches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything", true},
        {"*.gam", "SAVE1.GAM", true},
        {"*.gam", "save1.gamx", false},
        {"s?ve*.g*", "Save12.Gam", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"?", "", false},
        {"**a", "ba", true},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(PathTest, SearchesAFolderByPattern) {
    ASSERT_TRUE(WriteFile(dir / "FE/b.GAM", {1, 2}));
    ASSERT_TRUE(WriteFile(dir / "FE/A.gam", {1}));
    sys::DirEntry e;
    int id = sys::dirsearch_first((dir.path() + "\\fe\\*.GaM").c_str(), e);
    ASSERT_GE(id, 0);
    // A.gam was written second but is reported first, so the results come in name order.
    EXPECT_EQ(e.name, "A.gam");
    EXPECT_EQ(e.size, 1u);
    EXPECT_FALSE(e.directory);
    ASSERT_TRUE(sys::dirsearch_next(id, e));
    EXPECT_EQ(e.name, "b.GAM");
    EXPECT_FALSE(sys::dirsearch_next(id, e));
    sys::dirsearch_close(id);
    // A closed search answers like a finished one.
    EXPECT_FALSE(sys::dirsearch_next(id, e));

    id = sys::dirsearch_first((dir.path() + "/fe/ar*").c_str(), e);
    ASSERT_GE(id, 0);
    // Folders match patterns too and are marked as such.
    EXPECT_TRUE(e.directory);
    sys::dirsearch_close(id);
    EXPECT_LT(sys::dirsearch_first((dir.path() + "/fe/*.none").c_str(), e), 0);
    EXPECT_LT(sys::dirsearch_first((dir.path() + "/nofolder/*").c_str(), e), 0);
}

TEST_F(PathTest, FoldersDifferingOnlyInCaseAreEachOpenedByTheirOwnSpelling) {
    // A content tree may hold "gamedata" and "GAMEDATA" side by side: once a
    // third spelling has made the resolver remember one of them, each is
    // still what its own spelling opens.
    std::filesystem::create_directories(dir / "gamedata");
    std::filesystem::create_directories(dir / "GAMEDATA");
    ASSERT_TRUE(WriteFile(dir / "gamedata/skel.o", {1}));
    ASSERT_TRUE(WriteFile(dir / "GAMEDATA/pickups.bin", {2, 3}));
    real(dir.path() + "/GameData/absent.bin");
    // Each file exists in only one of the two folders and their sizes differ, so opening the wrong
    // folder can't pass.
    const struct {
        const char* path;
        std::int64_t size;
    } cases[] = {{"/gamedata/skel.o", 1}, {"/GAMEDATA/pickups.bin", 2}};
    // The second round shows that opening one folder's file does not change what the other's
    // spelling finds.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            const int fd = sys::file_open((dir.path() + c.path).c_str(), {});
            ASSERT_GE(fd, 0);
            EXPECT_EQ(sys::file_size(fd), c.size);
            EXPECT_TRUE(sys::file_close(fd));
        }
    }
}
