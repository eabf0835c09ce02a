/*
 * Numbers mounted file systems in the order their device ids are first seen, and measures free
 * space. A number is the device's index in a table that only grows, plus one, so it stays the same
 * for the whole run. The mutex makes search and insertion one step, so two threads cannot enter
 * the same device twice.
 */
#include "sys/volume.h"

#include "sys/lasterror.h"
#include "sys/path.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace sys {

namespace {

std::mutex g_lock;
dev_t g_devices[kMaxVolumes];
int g_count = 0;

// The deepest part of a resolved path that exists.
bool existing_stat(std::string path, struct stat& st) {
    // Drops one component per round: /a/b, then /a, then /, which is tried before giving up.
    for (;;) {
        if (stat(path.c_str(), &st) == 0)
            return true;
        std::size_t cut = path.rfind('/');
        if (cut == std::string::npos || path == "/")
            return false;
        path.erase(cut == 0 ? 1 : cut);
    }
}

} // namespace

int volume_number(const char* gamepath) {
    if (!gamepath || (gamepath[0] != '/' && gamepath[0] != '\\') || std::strchr(gamepath, '|'))
        return 0;
    std::string real;
    path_resolve(gamepath, real);
    struct stat st;
    if (!existing_stat(real, st))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    for (int i = 0; i < g_count; ++i)
        if (g_devices[i] == st.st_dev)
            return i + 1;
    if (g_count == kMaxVolumes)
        return 0;
    g_devices[g_count++] = st.st_dev;
    return g_count;
}

std::uint64_t volume_freespace(const char* gamepath) {
    std::string real;
    path_resolve(gamepath, real);
    struct statvfs vfs;
    if (statvfs(real.c_str(), &vfs) != 0) {
        setlasterror(errno);
        return 0;
    }
    setlasterror(0);
    // Widened before multiplying, so the product is formed in 64 bits.
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace sys
