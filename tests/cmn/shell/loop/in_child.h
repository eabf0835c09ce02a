// A test step run in a forked process of its own (SDL's video and the GL
// driver start there and nowhere else).
#pragma once

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Runs `child` in a forked process that leaves with _exit; its exit status,
// -1 when it ended otherwise.
template <class Child> int InChild(Child child) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int code = child();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
