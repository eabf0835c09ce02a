/*
 * Opens a log under an exclusive lock and writes through the bare descriptor, which the caller
 * keeps and closes.
 */
#include "sys/logfile.h"

#include "sys/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sys {

int logfile_open(const char* path) {
    if (!path)
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // Truncate only once the lock is ours: another writer's log stays whole.
    if (!file_trylock(fd) || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool logfile_write(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    // A write may take only part: with 100 of 300 bytes gone, the loop goes on with the other 200.
    // A call interrupted by a signal is repeated.
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void logfile_close(int fd) {
    if (fd >= 0)
        close(fd);
}

} // namespace sys
