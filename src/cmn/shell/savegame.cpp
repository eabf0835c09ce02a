/*
 * Finds the saved games and highlights in the user-data folder and keeps the titles of each kind
 * in a static list indexed by slot. A scan empties the list of its kind, matches file names
 * against a pattern, checks each file's header and copies the title into the slot its name gives.
 * The getter hands out that same list by reference, so a later scan or clear changes what its
 * callers see.
 */
#include "cmn/shell/savegame.h"

#include "lib/platform/core/calendar.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/files/findfile.h"
#include "lib/platform/files/osfile.h"
#include "sys/diskfile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kPriority = 100;

SavedGameList s_saves = {-1, {}};
SavedGameList s_highlights = {-1, {}};

// Every magic but HLIT selects the saves.
SavedGameList& ListOf(std::uint32_t magic) {
    return magic == SAVEGAME_MAGIC_HLIT ? s_highlights : s_saves;
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// The caller's header is written only on success; a missing, short or wrong-version file leaves it
// as it was.
std::uint32_t SAVEGAME_ReadHeader(const char* path, SaveGameHeader* header) {
    if (!path || !header)
        return 0;
    std::int64_t modified = 0;
    if (!sys::file_modtime(path, &modified))
        return 0;
    std::int32_t file = -1;
    if (!FILE_open(path, OSFILE_SEQUENTIAL, kPriority, &file))
        return 0;
    SaveGameHeader h;
    const std::uint32_t got = FILE_read(file, 0, &h, sizeof h, kPriority);
    FILE_close(file, kPriority);
    if (got != sizeof h || h.version != SAVEGAME_VERSION)
        return 0;
    h.timestamp = std::uint32_t(modified);
    *header = h;
    return h.magic;
}

void SHELL_ScanSavedGames(std::uint32_t magic) {
    SavedGameList& list = ListOf(magic);
    const bool highlights = &list == &s_highlights;
    const int slots = highlights ? SAVEGAME_HIGHLIGHTSLOTS : SAVEGAME_SAVESLOTS;
    // Leaves the count at 0, so an empty folder reads as scanned, not as -1.
    std::memset(&list, 0, sizeof list);
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    const std::string pattern = folder + (highlights ? "ZRV2K???.HLT" : "ZRV2K1??.GAM");
    FILE_FINDDATA found;
    int count = 0;
    for (bool more = FILE_findfirst(pattern.c_str(), &found); more; more = FILE_findnext(&found)) {
        // The slot is the two characters at positions 6 and 7: digits, and
        // inside the list.
        const char* name = found.name;
        if (std::strlen(name) < 8 || !Digit(name[6]) || !Digit(name[7]))
            continue;
        // ZRV2K107.GAM has '0' and '7' there, giving slot 7.
        const int slot = (name[6] - '0') * 10 + (name[7] - '0');
        if (slot >= slots)
            continue;
        SaveGameHeader header;
        if (SAVEGAME_ReadHeader((folder + name).c_str(), &header) != magic)
            continue;
        std::memcpy(list.titles[slot], header.title, sizeof header.title);
        // The stored title may fill all 12 bytes without a zero; the 13th byte ends it.
        list.titles[slot][12] = 0;
        ++count;
    }
    list.count = count;
    FILE_findclose(&found);
}

const SavedGameList& SHELL_GetSavedGames(std::uint32_t magic) {
    return ListOf(magic);
}

void SHELL_ClearSavedGameLists() {
    std::memset(&s_saves, 0, sizeof s_saves);
    std::memset(&s_highlights, 0, sizeof s_highlights);
    s_saves.count = s_highlights.count = -1;
}

void SAVEGAME_MakeName(char* out, std::size_t size, std::int32_t slot, std::uint32_t magic) {
    std::snprintf(out, size, "ZRV2K%03d.%s", slot, magic == SAVEGAME_MAGIC_HLIT ? "HLT" : "GAM");
}

void SHELL_SplitDayNumber(std::uint16_t n, int* year, int* month, int* day) {
    // The platform calendar, so that a listed date reads as the league shows
    // it (day 37985 is 1 January 2004).
    int y = 0, m = 0, d = 0;
    // The calendar counts months and days from 0, hence the additions below.
    DATE_toymd(n, &y, &m, &d, nullptr);
    if (year)
        *year = y;
    if (month)
        *month = m + 1;
    if (day)
        *day = d + 1;
}
