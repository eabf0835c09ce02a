#include "sys/debugger.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(Debugger, SeesATracer) {
    // A child traced by its parent must see itself traced; the parent, untraced
    // under ctest, must not.
    EXPECT_FALSE(sys::debugger_present());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        raise(SIGSTOP);
        _exit(sys::debugger_present() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    kill(pid, SIGCONT);
    for (;;) {
        waitpid(pid, &status, 0);
        if (WIFEXITED(status))
            break;
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
