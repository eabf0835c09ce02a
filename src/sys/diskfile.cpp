#include "sys/diskfile.h"

#include "sys/lasterror.h"
#include "sys/path.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

int fail() {
    setlasterror(errno);
    return -1;
}

int open_flags(const FileOpen& how) {
    // Non-blocking, so that a FIFO put where a file should be cannot hang the
    // open; it is refused once opened (no effect on regular files).
    int flags = (how.write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    switch (how.create) {
    case FileCreate::OpenExisting:
        break;
    case FileCreate::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case FileCreate::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case FileCreate::TruncateExisting:
        flags |= O_TRUNC;
        break;
    }
    // Truncation needs write access; the game only asks for it with write.
    if ((flags & O_TRUNC) && !how.write)
        flags = (flags & ~O_RDONLY) | O_RDWR;
    return flags;
}

bool gone(int err) {
    return err == ENOENT || err == ENOTDIR;
}

bool parent_exists(const std::string& real) {
    const std::size_t slash = real.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat st {};
    return ::stat(real.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int file_open(const char* gamepath, const FileOpen& how) {
    const int flags = open_flags(how);
    std::string real;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool known = path_resolve(gamepath, real);
        int fd = ::open(real.c_str(), flags, 0644);
        if (fd >= 0) {
            // Only regular files: a FIFO or a device in a file's place
            // would block the reads or feed endless bytes.
            struct stat st {};
            const int err = fstat(fd, &st) != 0   ? errno
                            : S_ISDIR(st.st_mode) ? EISDIR
                            : S_ISREG(st.st_mode) ? 0
                                                  : EINVAL;
            if (err) {
                ::close(fd);
                setlasterror(err);
                return -1;
            }
            if (how.sequential)
                posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            setlasterror(0);
            return fd;
        }
        // A remembered spelling may be stale (renamed or deleted since):
        // learn the disk again once before giving up. A name missing from a
        // folder that is there was just looked for on the disk: forgetting
        // everything would only rescan every folder of the path.
        if (!gone(errno) || attempt == 1 || (!known && parent_exists(real)))
            break;
        path_forget();
    }
    return fail();
}

bool file_close(int fd) {
    if (::close(fd) != 0)
        return fail(), false;
    setlasterror(0);
    return true;
}

std::int64_t file_size(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail();
    setlasterror(0);
    return st.st_size;
}

bool file_modtime(const char* gamepath, std::int64_t* seconds) {
    std::string real;
    path_resolve(gamepath, real);
    struct stat st;
    if (::stat(real.c_str(), &st) != 0) {
        setlasterror(errno);
        return false;
    }
    setlasterror(0);
    *seconds = st.st_mtim.tv_sec;
    return true;
}

std::int64_t file_blocksize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail();
    return st.st_blksize;
}

std::int64_t file_pread(int fd, void* buffer, std::size_t length, std::uint64_t position) {
    for (;;) {
        ssize_t n = ::pread(fd, buffer, length, static_cast<off_t>(position));
        if (n >= 0) {
            setlasterror(0);
            return n;
        }
        if (errno != EINTR)
            return fail();
    }
}

std::int64_t file_pwrite(int fd, const void* buffer, std::size_t length, std::uint64_t position) {
    for (;;) {
        ssize_t n = ::pwrite(fd, buffer, length, static_cast<off_t>(position));
        if (n >= 0) {
            setlasterror(0);
            return n;
        }
        if (errno != EINTR)
            return fail();
    }
}

bool file_setsize(int fd, std::uint64_t size) {
    if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        return fail(), false;
    setlasterror(0);
    return true;
}

bool file_delete(const char* gamepath) {
    std::string real;
    for (int attempt = 0; attempt < 2; ++attempt) {
        path_resolve(gamepath, real);
        if (::unlink(real.c_str()) == 0) {
            path_forget();
            setlasterror(0);
            return true;
        }
        if (!gone(errno) || attempt == 1)
            break;
        path_forget();
    }
    return fail(), false;
}

void* file_map(int fd, std::size_t size, bool write) {
    if (size == 0) {
        setlasterror(EINVAL);
        return nullptr;
    }
    void* view = mmap(nullptr, size, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        setlasterror(errno);
        return nullptr;
    }
    setlasterror(0);
    return view;
}

void file_unmap(void* view, std::size_t size) {
    if (view)
        munmap(view, size);
}

} // namespace sys
