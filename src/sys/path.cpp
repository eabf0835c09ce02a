#include "sys/path.h"

#include "sys/lasterror.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// Spellings learnt from the disk: key = real directory + '/' + lower-cased
// name, value = the name as stored. A directory that was scanned whole is
// remembered with its modification time, so that a name that is not there
// costs one stat instead of a rescan until the directory changes.
struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::string> names;
    std::unordered_map<std::string, timespec> scanned;
    unsigned long scans = 0;
};

// A bound on what one process learns; past it the cache starts over.
constexpr std::size_t kMaxNames = 1 << 16;

Cache& cache() {
    static Cache c;
    return c;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowered(const std::string& s) {
    std::string r(s);
    for (char& c : r)
        c = lower(c);
    return r;
}

const char* dirname_of(const std::string& dir) {
    return dir.empty() ? "/" : dir.c_str();
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Spelling on disk of name inside the real directory dir ("" is the root).
bool lookup(const std::string& dir, const std::string& name, std::string& found) {
    Cache& c = cache();
    const std::string key = dir + '/' + lowered(name);
    std::lock_guard<std::mutex> guard(c.lock);
    struct stat st;
    const std::string exact = dir + '/' + name;
    if (auto it = c.names.find(key); it != c.names.end()) {
        // Two entries may differ only in case ("gamedata" and "GAMEDATA"):
        // the one spelled as asked wins over the one remembered.
        found = it->second == name || lstat(exact.c_str(), &st) != 0 ? it->second : name;
        return true;
    }
    if (lstat(exact.c_str(), &st) == 0) {
        c.names[key] = name;
        found = name;
        return true;
    }
    if (stat(dirname_of(dir), &st) != 0)
        return false;
    if (auto it = c.scanned.find(dir); it != c.scanned.end() && same_time(it->second, st.st_mtim))
        return false;
    DIR* d = opendir(dirname_of(dir));
    if (!d)
        return false;
    ++c.scans;
    if (c.names.size() > kMaxNames) {
        c.names.clear();
        c.scanned.clear();
    }
    bool hit = false;
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        std::string k = dir + '/' + lowered(entry);
        // Names that differ only in case: the first one read wins, as the
        // exact spelling was already tried above.
        auto [it, inserted] = c.names.emplace(std::move(k), entry);
        if (!hit && it->first == key) {
            found = it->second;
            hit = true;
        }
    }
    closedir(d);
    // Directory times may be coarser than the clock: a scan made in the same
    // second as the last change could miss a name added right after it.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - st.st_mtim.tv_sec >= 2)
        c.scanned[dir] = st.st_mtim;
    return hit;
}

std::string working_directory() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return std::string();
    return buf[1] == '\0' ? std::string() : std::string(buf);
}

} // namespace

bool path_resolve(const char* gamepath, std::string& out) {
    out.clear();
    if (!gamepath || !*gamepath) {
        setlasterror(ENOENT);
        return false;
    }
    std::string cur =
        (gamepath[0] == '/' || gamepath[0] == '\\') ? std::string() : working_directory();
    bool exists = true;
    const char* p = gamepath;
    while (*p) {
        const char* q = p;
        while (*q && *q != '/' && *q != '\\')
            ++q;
        std::string seg(p, q);
        p = *q ? q + 1 : q;
        if (seg.empty() || seg == ".")
            continue;
        if (seg == "..") {
            cur.erase(cur.empty() ? 0 : cur.rfind('/'));
            continue;
        }
        std::string name;
        if (exists && lookup(cur, seg, name)) {
            cur += '/';
            cur += name;
        } else {
            exists = false;
            cur += '/';
            cur += seg;
        }
    }
    out = cur.empty() ? std::string("/") : cur;
    if (!exists)
        setlasterror(ENOENT);
    return exists;
}

void path_forget() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.names.clear();
    c.scanned.clear();
}

unsigned long path_scancount() {
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.scans;
}

bool set_directory(const char* gamepath) {
    std::string real;
    path_resolve(gamepath, real);
    if (chdir(real.c_str()) != 0) {
        setlasterror(errno);
        return false;
    }
    setlasterror(0);
    return true;
}

bool get_directory(std::string& out) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        setlasterror(errno);
        out.clear();
        return false;
    }
    out = buf;
    setlasterror(0);
    return true;
}

} // namespace sys
