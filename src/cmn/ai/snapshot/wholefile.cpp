/*
 * Replaces a file in one step: the path is resolved, the bytes go into a fresh file beside the
 * target, and rename runs only after write, fsync, close and chmod have all succeeded. A failure
 * up to and including the rename unlinks the temporary file and leaves the target as it was.
 */
#include "cmn/ai/snapshot/wholefile.h"

#include "sys/path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size) {
        // A write may take fewer bytes than asked, so p moves on by what was accepted and the rest
        // is tried again.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The rename is only durable once the folder itself is synced.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool MILESTONE_WriteWholeFile(const char* path, const void* data, std::size_t size) {
    std::string target;
    if (!path || !*path)
        return false;
    sys::path_resolve(path, target); // false only says the file is new
    if (target.empty())
        return false;
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    // For "saves/a" this gives "saves/.save.XXXXXX"; rename cannot cross file systems, so both
    // names share a folder.
    std::string temp = (slash == std::string::npos ? std::string() : folder) + ".save.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // close stands left of the && so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::chmod(temp.c_str(), 0644) == 0;
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        sys::path_forget(); // a new name may have appeared in the folder
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}
