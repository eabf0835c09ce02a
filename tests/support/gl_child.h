// Drawing through the GL driver in a forked child that leaves with _exit:
// the driver never loads in the test program itself, whose leak checker
// would trip over the driver's thread state at exit.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// What a child returns when it finds no OpenGL device.
inline constexpr int kGlChildSkipped = 77;

// Runs `child` (returning 0, 1 for a failure reported above, or
// kGlChildSkipped) in a forked process; the test fails with it, or is
// skipped.
template <class Child> void InGlChild(Child child) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int code = child();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the drawing child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kGlChildSkipped)
        GTEST_SKIP() << "no OpenGL device";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the drawing child's failures are above";
}

} // namespace testsupport
