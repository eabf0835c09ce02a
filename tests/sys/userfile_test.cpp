/*
 * Exercises reading and replacing a file by path on a real file system. Each test fills its own
 * temporary directory with plain files, folders, FIFOs or a symlink, calls the read or replace
 * function, then checks the return value and what is left on disk. The helpers look at the disk
 * through the standard library and stat, so they do not depend on the code under test. Counting a
 * directory's entries after a replace shows whether a temporary file stayed behind.
 */
#include "sys/userfile.h"

#include "support/temp_dir.h"
#include "support/write_limit.h"
#include "sys/lasterror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path that cannot be opened also gives an empty string, so an empty result alone does not prove
// that the file exists.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int entries(const std::string& folder) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// The zeroed struct makes a failed stat read as mode 0, which matches none of the modes expected
// below.
mode_t permissions(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(UserFile, ReadTakesOnlyRegularFilesOfBoundedSize) {
    testsupport::TempDir dir;
    const std::string file = dir / "f", folder = dir / "d", fifo = dir / "p", loop = dir / "l",
                      big = dir / "big";
    std::ofstream(file) << "abc";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link points at itself, so following it can never reach a file.
    std::filesystem::create_symlink(loop, loop);
    // One byte more than the limit of 100 passed to the reads below.
    std::ofstream(big) << std::string(101, 'x');

    std::string out = "old";
    EXPECT_EQ(sys::userfile_read(file.c_str(), &out, 100), sys::UserFileRead::Ok);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(sys::userfile_read((dir / "none").c_str(), &out, 100), sys::UserFileRead::Missing);
    EXPECT_EQ(out, "");
    // A FIFO with no writer must not block the read.
    for (const std::string& bad : {folder, fifo, loop, big}) {
        // Refilled each round, because the previous failure left it empty and the check below
        // would then prove nothing.
        out = "old";
        EXPECT_EQ(sys::userfile_read(bad.c_str(), &out, 100), sys::UserFileRead::Failed) << bad;
        EXPECT_NE(sys::lasterror(), 0) << bad;
        EXPECT_EQ(out, "") << bad;
    }
}

TEST(UserFile, ReplaceLeavesNoTemporaryAndSetsTheMode) {
    testsupport::TempDir dir;
    const std::string kept = dir / "kept", priv = dir / "private", fresh = dir / "fresh";
    for (const std::string& p : {kept, priv}) {
        std::ofstream(p) << "old";
        // 0640 differs from both 0600 and 0644, so a kept mode cannot be mistaken for the private
        // or the new-file one.
        chmod(p.c_str(), 0640);
    }
    ASSERT_TRUE(sys::userfile_replace(kept.c_str(), "new", 3, sys::UserFileMode::Keep));
    ASSERT_TRUE(sys::userfile_replace(priv.c_str(), "new", 3, sys::UserFileMode::Private));
    ASSERT_TRUE(sys::userfile_replace(fresh.c_str(), "", 0, sys::UserFileMode::Keep));
    EXPECT_EQ(slurp(kept), "new");
    EXPECT_EQ(slurp(priv), "new");
    EXPECT_EQ(slurp(fresh), "");
    EXPECT_EQ(permissions(kept), 0640u);
    EXPECT_EQ(permissions(priv), 0600u);
    EXPECT_EQ(permissions(fresh), 0644u);
    EXPECT_EQ(entries(dir.path()), 3);
}

// A write that fails part way (a full disk) keeps the old file whole.
TEST(UserFile, FailedWriteKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string path = dir / "save";
    const std::string old(500000, 'o');
    // Written before the limit below exists, as these 500000 bytes are themselves far beyond it.
    std::ofstream(path) << old;
    const std::string replacement(64 * 1024, 'n');
    {
        testsupport::WriteLimit limit(16 * 1024);
        EXPECT_FALSE(sys::userfile_replace(path.c_str(), replacement.data(), replacement.size(),
                                           sys::UserFileMode::Keep));
        EXPECT_EQ(sys::lasterror(), EFBIG);
    }
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(entries(dir.path()), 1) << "the temporary is removed";
}

TEST(UserFile, ReplaceRefusesWhatIsNotAFile) {
    testsupport::TempDir dir;
    const std::string folder = dir / "d", fifo = dir / "p";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The third path lies in a folder that does not exist.
    for (const std::string& bad : {folder, fifo, dir / "missing/f"}) {
        EXPECT_FALSE(sys::userfile_replace(bad.c_str(), "x", 1, sys::UserFileMode::Keep)) << bad;
        EXPECT_NE(sys::lasterror(), 0) << bad;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // Still just the folder and the FIFO: no temporary was left and "missing" was not created.
    EXPECT_EQ(entries(dir.path()), 2);
}

} // namespace
