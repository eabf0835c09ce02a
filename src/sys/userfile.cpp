/*
 * Reads and replaces whole files through raw POSIX calls, giving each outcome both as a return
 * value and as an errno left through setlasterror, 0 on success. The reader opens first and then
 * examines the open descriptor, so its checks and its reads concern the same file. The writer
 * fills a temporary beside the target, syncs and closes it, renames it over the target and syncs
 * the folder last. The order matters: the rename must not publish contents that are not yet on
 * disk.
 */
#include "sys/userfile.h"

#include "sys/lasterror.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

bool fail(int err) {
    setlasterror(err);
    return false;
}

// Loops because write may take fewer bytes than asked: if the first call takes 4096 of 10000, the
// next starts at offset 4096 with 5904 left. A size of 0 succeeds without touching data, which may
// then be null.
bool write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO gives the caller something to report.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk. File systems
// that cannot sync a folder say EINVAL: nothing more can be done there.
bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    // close may overwrite errno, which the caller reads after a failure.
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

} // namespace

UserFileRead userfile_read(const char* path, std::string* out, std::size_t limit) {
    out->clear();
    if (!path || !*path) {
        setlasterror(ENOENT);
        return UserFileRead::Missing;
    }
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setlasterror(errno);
        return errno == ENOENT ? UserFileRead::Missing : UserFileRead::Failed;
    }
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (std::uint64_t(st.st_size) > limit)
        err = EFBIG;
    // The size test above only refuses early; each chunk is checked against limit again. A file of
    // exactly limit bytes passes.
    char buf[4096];
    while (!err) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else if (n == 0)
            break;
        else if (out->size() + std::size_t(n) > limit)
            err = EFBIG; // grew while being read
        else
            out->append(buf, std::size_t(n));
    }
    ::close(fd);
    setlasterror(err);
    if (err) {
        out->clear();
        return UserFileRead::Failed;
    }
    return UserFileRead::Ok;
}

bool userfile_replace(const char* path, const void* data, std::size_t size, UserFileMode mode) {
    if (!path || !*path || (!data && size))
        return fail(EINVAL);
    const std::string target = path;
    const std::size_t slash = target.rfind('/');
    // Without a slash, npos + 1 wraps to 0, which never equals the size of a non-empty path, so
    // only a trailing slash fails here.
    if (slash + 1 == target.size())
        return fail(EISDIR);
    // "a/x" gives "a", "/x" gives "/" and "x" gives ".". The temporary goes there because rename
    // cannot cross file systems.
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    mode_t wanted = 0600;
    struct stat st;
    // lstat examines a link itself, so even a link to a folder is replaced.
    if (lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        if (mode == UserFileMode::Keep && S_ISREG(st.st_mode))
            wanted = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return fail(errno);
    } else if (mode == UserFileMode::Keep) {
        wanted = 0644;
    }

    // mkostemp creates with O_CREAT | O_EXCL and mode 0600 under a fresh name,
    // so a link or file planted beforehand is never written through.
    std::string temp = folder + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    bool ok = write_all(fd, static_cast<const char*>(data), size) &&
              (wanted == 0600 || fchmod(fd, wanted) == 0) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    // close can report a late write error, so it must succeed before the rename.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(err);
    }
    if (!sync_folder(folder))
        return fail(errno);
    setlasterror(0);
    return true;
}

} // namespace sys
