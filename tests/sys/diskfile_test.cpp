#include "sys/diskfile.h"

#include "support/temp_dir.h"
#include "sys/lasterror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

// Only regular files open: a FIFO planted where a user file should be must
// neither hang the open (no writer ever comes) nor be read, for any mode.
TEST(DiskFile, OnlyRegularFilesOpen) {
    testsupport::TempDir dir;
    const std::string fifo = dir / "settings.ini", folder = dir / "DB", file = dir / "f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::ofstream(file) << "x";
    const sys::FileOpen modes[] = {{false, sys::FileCreate::OpenExisting, true},
                                   {true, sys::FileCreate::OpenExisting, false},
                                   {true, sys::FileCreate::CreateAlways, false}};
    for (const sys::FileOpen& how : modes) {
        EXPECT_EQ(sys::file_open(fifo.c_str(), how), -1);
        EXPECT_NE(sys::lasterror(), 0);
        EXPECT_EQ(sys::file_open(folder.c_str(), how), -1);
        EXPECT_EQ(sys::lasterror(), EISDIR);
        const int fd = sys::file_open(file.c_str(), how);
        EXPECT_GE(fd, 0);
        sys::file_close(fd);
    }
    EXPECT_EQ(sys::file_open("/dev/zero", {}), -1);
    EXPECT_EQ(sys::lasterror(), EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
