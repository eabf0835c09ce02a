/*
 * Checks the OSFILE handle layer on real files in a temporary folder, along with the path, search
 * and working-directory calls beside it. The fixture starts a table of four handles and writes a
 * 120-byte file; a test opens it, works through the handle and closes it, and TearDown shuts the
 * table down. Failures come back as 0, with the reason in OSFILE_lasterror() where a test looks
 * for it. Many paths are deliberately spelled in a different case from the name on disk.
 */
#include "lib/platform/files/findfile.h"
#include "lib/platform/files/osfile.h"

#include "bytewrite/bytewrite.h"
#include "support/report_capture.h"
#include "support/temp_dir.h"
#include "vivwrite/archive_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

using bytewrite::WriteFile;
using testsupport::TempDir;

namespace {

class OsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        OSFILE_init(4, nullptr);
        // Each byte equals its offset, 0 to 119, so one byte read back tells where the read began.
        bytes.resize(120);
        std::iota(bytes.begin(), bytes.end(), 0);
        ASSERT_TRUE(WriteFile(dir / "Data.bin", bytes));
        // The file on disk is Data.bin, so each test that opens this path also depends on the
        // lookup ignoring case.
        path = dir.path() + "/DATA.BIN";
    }
    void TearDown() override { OSFILE_shutdown(); }

    TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::string path;
};

} // namespace

TEST_F(OsFileTest, ReadsAreClampedToTheFile) {
    // The same expectations run with and without a mapping; only OSFILE_view may differ, being
    // null for the unmapped handle.
    for (std::uint32_t flags : {std::uint32_t(OSFILE_READONLY), OSFILE_READONLY | OSFILE_MAP}) {
        SCOPED_TRACE(flags);
        std::int32_t f = 0;
        ASSERT_EQ(OSFILE_open(path.c_str(), flags, &f), 1);
        EXPECT_LT(f, 0);
        std::uint32_t info_flags = 0, size = 0;
        ASSERT_EQ(OSFILE_info(f, &info_flags, &size), 1);
        EXPECT_EQ(size, 120u);
        EXPECT_EQ(info_flags, flags);
        EXPECT_EQ(OSFILE_view(f) != nullptr, (flags & OSFILE_MAP) != 0);
        EXPECT_FALSE(OSFILE_ismember(f));
        std::uint8_t buf[100] = {};
        EXPECT_EQ(OSFILE_seek(f, 90), 1);
        // From offset 90 only 120 - 90 = 30 bytes remain, so a request for 100 is cut to 30 and
        // the last byte read is number 119.
        EXPECT_EQ(OSFILE_read(f, buf, 100), 30u);
        EXPECT_EQ(buf[0], 90);
        EXPECT_EQ(buf[29], 119);
        EXPECT_EQ(OSFILE_tell(f), 120u);
        // Seeks outside the file are clamped and not refused: -5 lands on 0 and 500 on the size,
        // 120, where a read returns nothing.
        OSFILE_seek(f, -5);
        EXPECT_EQ(OSFILE_tell(f), 0u);
        OSFILE_seek(f, 500);
        EXPECT_EQ(OSFILE_tell(f), 120u);
        EXPECT_EQ(OSFILE_read(f, buf, 10), 0u);
        EXPECT_EQ(OSFILE_close(f), 1);
        // The slot is already free, so a second close returns 0 and sets EBADF.
        EXPECT_EQ(OSFILE_close(f), 0);
        EXPECT_EQ(OSFILE_lasterror(), EBADF);
    }
}

TEST_F(OsFileTest, MemberHandlesReadFromMemory) {
    const char text[] = "member bytes";
    std::int32_t f = 0;
    // Only the first 6 of the 12 characters belong to the member, and 3 is the drive number it
    // reports.
    ASSERT_EQ(OSFILE_openmember(text, 6, 3, &f), 1);
    EXPECT_TRUE(OSFILE_ismember(f));
    EXPECT_EQ(OSFILE_drive(f), 3);
    // The view is the caller's own pointer and not a copy, so the memory must outlive the handle.
    EXPECT_EQ(OSFILE_view(f), text);
    std::uint32_t flags = 0, size = 0;
    OSFILE_info(f, &flags, &size);
    // The flags lack OSFILE_READONLY, yet writing and truncating are refused below; a caller
    // cannot tell from the flags that a member is read-only.
    EXPECT_EQ(flags, OSFILE_MAP);
    EXPECT_EQ(size, 6u);
    char buf[16] = {};
    EXPECT_EQ(OSFILE_read(f, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "member");
    OSFILE_seek(f, 0);
    EXPECT_EQ(OSFILE_write(f, "x", 1), 0u); // archives are read-only
    EXPECT_EQ(OSFILE_truncate(f, 2), 0);
    OSFILE_close(f);
}

TEST_F(OsFileTest, CreationFlags) {
    const std::string fresh = dir.path() + "/New.dat";
    std::int32_t f = 0;
    EXPECT_EQ(OSFILE_open(fresh.c_str(), 0, &f), 0); // open existing
    EXPECT_EQ(f, 0);
    ASSERT_EQ(OSFILE_open(fresh.c_str(), OSFILE_CREATE, &f), 1); // create new
    EXPECT_EQ(OSFILE_write(f, "abcdef", 6), 6u);
    EXPECT_EQ(OSFILE_tell(f), 6u);
    OSFILE_close(f);
    // OSFILE_CREATE alone insists on a new file; together with OSFILE_TRUNCATE it accepts an
    // existing one and empties it.
    EXPECT_EQ(OSFILE_open(fresh.c_str(), OSFILE_CREATE, &f), 0); // exists
    EXPECT_EQ(OSFILE_lasterror(), EEXIST);
    ASSERT_EQ(OSFILE_open(fresh.c_str(), OSFILE_CREATE | OSFILE_TRUNCATE, &f), 1);
    // Starts at 9 so that the 0 checked below must have come from the call.
    std::uint32_t size = 9;
    OSFILE_info(f, nullptr, &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(OSFILE_write(f, "abcdef", 6), 6u);
    // The position stood at 6, past the new end, and is pulled back to 4.
    EXPECT_EQ(OSFILE_truncate(f, 4), 1);
    EXPECT_EQ(OSFILE_tell(f), 4u);
    OSFILE_close(f);
    // /dev/null is not a folder, so nothing can be created beneath it.
    ASSERT_EQ(OSFILE_open("/dev/null/none", OSFILE_CREATE, &f), 0);
    EXPECT_EQ(OSFILE_delete((dir.path() + "/NEW.DAT").c_str()), 1);
    EXPECT_EQ(OSFILE_delete((dir.path() + "/NEW.DAT").c_str()), 0);
}

TEST_F(OsFileTest, WritesThroughAMapping) {
    std::int32_t f = 0;
    ASSERT_EQ(OSFILE_open(path.c_str(), OSFILE_MAP, &f), 1);
    OSFILE_seek(f, 118);
    // Two bytes remain between offset 118 and the end at 120, so "xy" is stored and "z" is
    // dropped. The reopened view below proves that the bytes reached the file.
    EXPECT_EQ(OSFILE_write(f, "xyz", 3), 2u); // a mapping cannot grow
    OSFILE_close(f);
    ASSERT_EQ(OSFILE_open(path.c_str(), OSFILE_READONLY | OSFILE_MAP, &f), 1);
    EXPECT_EQ(std::memcmp(static_cast<char*>(OSFILE_view(f)) + 118, "xy", 2), 0);
    OSFILE_seek(f, 0);
    EXPECT_EQ(OSFILE_write(f, "x", 1), 0u); // read-only view
    OSFILE_close(f);
}

TEST_F(OsFileTest, FailedMappingFreesTheSlot) {
    // A file of no bytes cannot be mapped, which makes the open fail after the file itself was
    // found.
    ASSERT_TRUE(WriteFile(dir / "empty", {}));
    std::int32_t f = 0;
    for (int i = 0; i < 8; ++i) // more attempts than slots
        EXPECT_EQ(OSFILE_open((dir.path() + "/empty").c_str(), OSFILE_READONLY | OSFILE_MAP, &f),
                  0);
    // If each failure kept its slot, the four slots would be gone by now and this plain open would
    // fail too.
    EXPECT_EQ(OSFILE_open((dir.path() + "/empty").c_str(), OSFILE_READONLY, &f), 1);
    OSFILE_close(f);
}

TEST_F(OsFileTest, TableRunsOutAndRecovers) {
    std::int32_t f[5] = {};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(OSFILE_open(path.c_str(), OSFILE_READONLY, &f[i]), 1);
    // A handle is the slot index negated, less one: slot 0 gives -1 and slot 3 gives -4. Closing
    // f[2] therefore makes -3 the next handle given out.
    EXPECT_EQ(f[0], -1);
    EXPECT_EQ(f[3], -4);
    EXPECT_EQ(OSFILE_open(path.c_str(), OSFILE_READONLY, &f[4]), 0);
    OSFILE_close(f[2]);
    EXPECT_EQ(OSFILE_open(path.c_str(), OSFILE_READONLY, &f[4]), 1);
    EXPECT_EQ(f[4], -3);
    // Handles outside the table are refused.
    for (std::int32_t bad : {0, 1, -5, -1000})
        EXPECT_EQ(OSFILE_seek(bad, 0), 0) << bad;
    // TearDown calls this again, so a second shutdown must do no harm.
    OSFILE_shutdown(); // closes what is open
    // 0 is also a valid position, so only the error code tells that the handle is dead.
    EXPECT_EQ(OSFILE_tell(f[0]), 0u);
    EXPECT_EQ(OSFILE_lasterror(), EBADF);
}

// A root ends in a separator even when the path has none: "//srv/share" gains a backslash, and a
// bare name is taken whole.
TEST(OsFilePaths, RootsAndDrives) {
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"C:\\games\\hockey\\x.viv", "C:\\"}, {"\\\\server\\share\\dir\\f", "\\\\server\\share\\"},
        {"//srv/share", "//srv/share\\"},     {"/home/user/file", "/"},
        {"file.dat", "file.dat\\"},
    };
    for (const Case& c : cases) {
        char out[OSFILE_PATHMAX];
        OSFILE_rootof(c.path, out);
        EXPECT_STREQ(out, c.root) << c.path;
    }
    EXPECT_EQ(OSFILE_pathdrive("db/db.viv"), 0);
    EXPECT_EQ(OSFILE_pathdrive("/tmp/a.viv|member"), 0);
    const int drive = OSFILE_pathdrive("/tmp");
    // Drive numbers run from '@' + 1 to '@' + 31, which leaves 0 free to mean that the path names
    // no drive.
    EXPECT_GT(drive, '@');
    EXPECT_LE(drive, '@' + 31);
    EXPECT_EQ(OSFILE_drivenumber("/tmp"), drive);
    EXPECT_GT(OSFILE_freespace("/tmp"), 0u);
}

TEST(OsFilePaths, FullPathTakesTheDiskSpelling) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "Mixed.Case", {1}));
    char out[OSFILE_PATHMAX];
    EXPECT_EQ(FILE_fullpath((dir.path() + "\\MIXED.case").c_str(), out), 1);
    EXPECT_EQ(std::string(out), dir / "Mixed.Case");
    // Holds seven characters and the terminator; a longer result is cut to fit, still terminated,
    // and reported as 0.
    char small[8];
    EXPECT_EQ(OSFILE_fullpath((dir.path() + "/mixed.case").c_str(), small, sizeof small), 0);
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST(FindFile, WalksMatchesAndCloses) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "Slot1.GAM", {1, 2, 3}));
    ASSERT_TRUE(WriteFile(dir / "slot2.gam", {}));
    ASSERT_TRUE(WriteFile(dir / "other.txt", {}));
    FILE_FINDDATA fd;
    ASSERT_TRUE(FILE_findfirst((dir.path() + "\\SLOT*.gam").c_str(), &fd));
    EXPECT_STREQ(fd.name, "Slot1.GAM");
    EXPECT_EQ(fd.size, 3u);
    EXPECT_EQ(fd.attributes, FILEATTR_NORMAL);
    ASSERT_TRUE(FILE_findnext(&fd));
    EXPECT_STREQ(fd.name, "slot2.gam");
    EXPECT_FALSE(FILE_findnext(&fd));
    FILE_findclose(&fd);
    // -1 marks a search that is not open, and FILE_findnext then returns false. A FILE_findfirst
    // without a match leaves the same mark.
    EXPECT_EQ(fd.search, -1);
    EXPECT_FALSE(FILE_findnext(&fd));
    EXPECT_FALSE(FILE_findfirst((dir.path() + "/*.none").c_str(), &fd));
    EXPECT_EQ(fd.search, -1);
}

TEST(WorkDir, SetsAndReportsTheWorkingDirectory) {
    ReportCapture reports;
    TempDir dir;
    std::filesystem::create_directories(dir / "Sub");
    char old[512], now[512];
    ASSERT_TRUE(getdirectory(old));
    ASSERT_TRUE(setdirectory((dir.path() + "\\SUB").c_str()));
    ASSERT_TRUE(getdirectory(now));
    EXPECT_EQ(std::string(now), dir / "Sub");
    EXPECT_FALSE(setdirectory((dir.path() + "/missing").c_str()));
    EXPECT_TRUE(reports.contains("setdirectory - FAILED ON '" + dir.path() + "/missing'\n"));
    // The working directory belongs to the whole process, so the old one is put back for the tests
    // that follow.
    EXPECT_TRUE(setdirectory(old));
}
