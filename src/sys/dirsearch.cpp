/*
 * Does the whole search in dirsearch_first: it reads the folder, filters and sorts the names and
 * stores the matches under a new id. dirsearch_next only walks that stored list, so later changes
 * on disk do not show. The list stays in memory until dirsearch_close erases it, even after the
 * last match. g_lock guards the table and the id counter, and is taken only once the folder has
 * been read.
 */
#include "sys/dirsearch.h"

#include "sys/lasterror.h"
#include "sys/path.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

struct Search {
    std::vector<DirEntry> entries;
    std::size_t next = 0;
};

std::mutex g_lock;
std::map<int, Search> g_searches;
int g_nextid = 0;

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool less_nocase(const DirEntry& a, const DirEntry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

} // namespace

bool wildcard_match(const char* pattern, const char* name) {
    // Iterative matcher with one back-track point: linear in practice and
    // never recursive on hostile patterns.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && lower(*pattern) == lower(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // On a mismatch the latest '*' takes in one more character and matching restarts
            // behind it: "*ab" against "aab" fails at the second 'a', then succeeds from there.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "save*" accepts "save".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

int dirsearch_first(const char* pattern, DirEntry& out) {
    if (!pattern || !*pattern) {
        setlasterror(ENOENT);
        return -1;
    }
    std::string text(pattern);
    std::size_t cut = text.find_last_of("/\\");
    // The separator stays with the folder, so "/x*" searches "/" and not an empty path.
    std::string folder = cut == std::string::npos ? std::string(".") : text.substr(0, cut + 1);
    std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
    std::string real;
    if (!path_resolve(folder.c_str(), real))
        return -1;
    DIR* d = opendir(real.c_str());
    if (!d) {
        setlasterror(errno);
        return -1;
    }
    Search s;
    while (dirent* e = readdir(d)) {
        if (!wildcard_match(mask.c_str(), e->d_name))
            continue;
        DirEntry entry;
        entry.name = e->d_name;
        struct stat st;
        // Flag 0 follows symbolic links, so a link to a folder counts as a directory. If the call
        // fails, the name is still listed with the default attributes.
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0) {
            entry.directory = S_ISDIR(st.st_mode);
            entry.readonly = (st.st_mode & S_IWUSR) == 0;
            entry.size = static_cast<std::uint64_t>(st.st_size);
        }
        s.entries.push_back(std::move(entry));
    }
    closedir(d);
    if (s.entries.empty()) {
        setlasterror(ENOENT);
        return -1;
    }
    std::sort(s.entries.begin(), s.entries.end(), less_nocase);
    out = s.entries[0];
    s.next = 1;
    std::lock_guard<std::mutex> guard(g_lock);
    int id = g_nextid;
    // Wraps to 0 after 0x7fffffff, which keeps ids from going negative, where -1 means failure.
    g_nextid = g_nextid == 0x7fffffff ? 0 : g_nextid + 1;
    g_searches[id] = std::move(s);
    setlasterror(0);
    return id;
}

bool dirsearch_next(int id, DirEntry& out) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_searches.find(id);
    // An unknown or closed id gets the same answer as a search with no matches left.
    if (it == g_searches.end() || it->second.next >= it->second.entries.size()) {
        setlasterror(ENOENT);
        return false;
    }
    out = it->second.entries[it->second.next++];
    return true;
}

void dirsearch_close(int id) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_searches.erase(id);
}

} // namespace sys
