// Directory search by wildcard pattern ("saves\*.GAM"): the folder part is
// resolved like any game path, the last part matches names without regard to
// letter case, '*' standing for any run of characters and '?' for one.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

struct DirEntry {
    std::string name;
    bool directory = false;
    bool readonly = false;
    std::uint64_t size = 0;
};

// Opens a search; returns its id (>= 0) and the first match, or -1 when
// nothing matches. Matches come in case-insensitive name order.
int dirsearch_first(const char* pattern, DirEntry& out);
// The next match; false when there is none left (the search stays open).
bool dirsearch_next(int id, DirEntry& out);
void dirsearch_close(int id);

bool wildcard_match(const char* pattern, const char* name);

} // namespace sys
