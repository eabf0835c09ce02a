/*
 * Creates folders, measures free space and finds the home, data and program folders. Game paths go
 * through path_resolve first, and the real path it fills in is used even when it reports failure.
 * The home and data folders are taken only from absolute paths.
 */
#include "sys/directory.h"

#include "sys/path.h"

#include <cerrno>
#include <cstdlib>

#include <climits>
#include <vector>

#include <pwd.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sys {

bool make_directory(const char* gamepath) {
    if (!gamepath || !*gamepath)
        return false;
    std::string real;
    if (path_resolve(gamepath, real)) {
        struct stat st;
        return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Missing segments keep the caller's spelling: create them one by one.
    for (std::size_t i = 1; i <= real.size(); ++i) {
        // For /a/b/c the prefixes /a, /a/b and /a/b/c are made in turn; starting at 1 skips the
        // empty prefix before the leading slash.
        if (i < real.size() && real[i] != '/')
            continue;
        const std::string part = real.substr(0, i);
        // EEXIST also comes back when a plain file has the name, so the stat at the end decides.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    path_forget();
    struct stat st;
    return stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t free_kilobytes(const char* gamepath) {
    if (!gamepath || !*gamepath)
        return 0;
    std::string real;
    path_resolve(gamepath, real);
    struct statvfs fs;
    if (real.empty() || statvfs(real.c_str(), &fs) != 0)
        return 0;
    // f_bavail counts units of f_frsize bytes: 1000 units of 4096 give 4000 kilobytes.
    const unsigned long long kb = (unsigned long long)fs.f_bavail * fs.f_frsize / 1024;
    return kb >= 0x1FFFFF ? 0x1FFFFFu : std::uint32_t(kb);
}

std::string user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const std::string home = home_folder();
    return home.empty() ? home : home + "/.local/share";
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A user without an entry gives a zero result with found left null, so both are tested.
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

std::string executable_folder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminator, so the length must come from n.
    std::string path(buf, std::size_t(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace sys
