/*
 * Checks that opening a log file clears its old contents, and that a second open of the same path
 * is refused while the first descriptor is held, even within one process.
 */
#include "sys/logfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

TEST(LogFile, TruncatesAndRefusesASecondWriter) {
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps parallel runs apart.
    std::string path =
        std::string(dir && *dir ? dir : "/tmp") + "/logfile" + std::to_string(getpid());
    { std::ofstream(path) << "old contents"; }
    int fd = sys::logfile_open(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys::logfile_open(path.c_str()), -1) << "held by the first";
    EXPECT_TRUE(sys::logfile_write(fd, "new", 3));
    sys::logfile_close(fd);
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    EXPECT_EQ(s.str(), "new") << "truncated on open; the refused open kept it";
    unlink(path.c_str());
    EXPECT_EQ(sys::logfile_open(nullptr), -1);
}
