// A forked process tells its parent that it is ready (a host that listens,
// say), so that the parent waits for that instead of sleeping for a time a
// loaded machine may not keep. Made before the fork; the child signals, the
// parent waits.
#pragma once

#include <poll.h>
#include <unistd.h>

namespace testsupport {

class ReadySignal {
public:
    ReadySignal() {
        if (::pipe(fds_) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~ReadySignal() {
        for (int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    ReadySignal(const ReadySignal&) = delete;
    ReadySignal& operator=(const ReadySignal&) = delete;

    // In the child.
    void Signal() {
        const char ready = 1;
        if (fds_[1] >= 0 && ::write(fds_[1], &ready, 1) != 1) {
            // The parent reads nothing and stops waiting when the child ends.
        }
    }
    // In the parent: true once the child signalled; false when it ended
    // without signalling or the time ran out.
    bool Wait(int ms) {
        if (fds_[1] >= 0) {
            ::close(fds_[1]); // the child's end alone keeps the pipe open
            fds_[1] = -1;
        }
        if (fds_[0] < 0)
            return false;
        pollfd p{fds_[0], POLLIN, 0};
        char ready = 0;
        return ::poll(&p, 1, ms) == 1 && ::read(fds_[0], &ready, 1) == 1;
    }

private:
    int fds_[2];
};

} // namespace testsupport
