// Makes writes past a file size fail (EFBIG) while the object lives, as a full
// disk would; works for any user, root included. The signal such a write
// raises is ignored meanwhile.
#pragma once

#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace testsupport {

class WriteLimit {
public:
    explicit WriteLimit(std::size_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~WriteLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

} // namespace testsupport
