/*
 * Maps a page's league kind to what the rest of the program needs for it: the holder's league
 * type, image codes and file extensions. One constant table, indexed by the kind itself, answers
 * the lookups, and LEAGUEKIND_DeleteOnlineFiles goes through that lookup and the path builder
 * before it removes a file. The favourite team is worked out separately, by matching a stored
 * abbreviation against the team reader. Nothing here keeps state between calls.
 */
#include "cmn/automation/leaguekinds.h"

#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguerecords.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/fileloc.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kLeagueFolder = 1;
constexpr int kDeletePriority = 100;
// Marks an exhibition row's delete code; it is no image code itself. The league server's delete
// turns 21 into image code 0 before it calls the store.
constexpr std::int32_t kExhibitionImages = 21;
constexpr int kFavourRoom = 64;
constexpr std::int32_t kFavourTeams = 30;

// clang-format off
constexpr LeagueKind kKinds[LEAGUEKIND_COUNT] = {
    {1, 0, kExhibitionImages, ".exh", {nullptr, nullptr}, false, false},
    {1, 21, 21, ".exh", {nullptr, nullptr}, false, false},
    {1, 21, 21, ".exh", {nullptr, nullptr}, false, false},
    {3, 2, 2, ".sea", {nullptr, nullptr}, false, false},
    {2, 1, 1, ".pla", {nullptr, nullptr}, false, false},
    {5, 4, 4, ".tou", {nullptr, nullptr}, false, false},
    {2, 21, 21, ".exh", {nullptr, nullptr}, false, false},
    {4, 3, 3, ".dyn", {nullptr, nullptr}, false, false},
    {6, 5, 5, ".swd", {nullptr, nullptr}, false, false},
    {7, 6, 6, ".fin", {nullptr, nullptr}, false, false},
    {8, 7, 7, ".ger", {nullptr, nullptr}, false, false},
    {10, 8, 8, ".ser", {".rsn", ".pwn"}, true, false},
    {9, 9, 9, ".cli", {".svn", nullptr}, false, true},
    {12, 10, 10, ".pse", {".rsp", ".pwp"}, true, false},
    {11, 11, 11, ".pct", {".svp", nullptr}, false, true},
    {14, 12, 12, ".tse", {".rst", ".pwt"}, true, false},
    {13, 13, 13, ".tct", {".svt", nullptr}, false, true},
    {16, 14, 14, ".sse", {".rss", ".pws"}, true, false},
    {15, 15, 15, ".sct", {".svs", nullptr}, false, true},
    {18, 16, 16, ".fse", {".rsf", ".pwf"}, true, false},
    {17, 17, 17, ".fct", {".svf", nullptr}, false, true},
    {20, 18, 18, ".gse", {".rsg", ".pwg"}, true, false},
    {19, 19, 19, ".gct", {".svg", nullptr}, false, true},
};
// clang-format on

} // namespace

// The row number is the kind, so a row moved or inserted in kKinds changes the meaning of the
// kinds after it.
const LeagueKind* LEAGUEKIND_Get(std::int32_t kind) {
    return kind >= 0 && kind < LEAGUEKIND_COUNT ? &kKinds[kind] : nullptr;
}

std::int32_t LEAGUEKIND_CreationKind(std::int32_t kind, bool online) {
    // The two lists pair up by position: kind 4 sits at index 1, so online it gives 13. An online
    // kind passed in, such as 11, is not in kLocal and gives -1.
    static constexpr std::int32_t kLocal[] = {3, 4, 5, 7, 8, 9, 10};
    static constexpr std::int32_t kHosted[] = {11, 13, 15, 7, 17, 19, 21};
    for (std::size_t i = 0; i < std::size(kLocal); ++i)
        if (kLocal[i] == kind)
            return online ? kHosted[i] : kind;
    return -1;
}

bool LEAGUEKIND_FilePath(const char* id, const char* extension, std::string* out) {
    if (!out || !extension || !LEAGUE_CheckName("LEAGUEKIND_FilePath", id))
        return false;
    std::string folder;
    FILELOC_getfolder(folder, kLeagueFolder, false);
    if (folder.empty()) {
        LEAGUE_SetError("LEAGUEKIND_FilePath - no league folder");
        return false;
    }
    *out = folder + id + extension;
    // The parts are joined with nothing between them, so the folder text must bring its own
    // trailing separator.
    return true;
}

bool LEAGUEKIND_DeleteOnlineFiles(std::int32_t kind, const char* id) {
    const LeagueKind* k = LEAGUEKIND_Get(kind);
    if (!k)
        return false;
    // Both paths are built before the first delete, so a refused id removes nothing. A path left
    // empty stands for an extension the kind lacks.
    std::string paths[2];
    for (int i = 0; i < 2; ++i)
        if (k->online[i] && !LEAGUEKIND_FilePath(id, k->online[i], &paths[i]))
            return false;
    for (const std::string& path : paths)
        if (!path.empty())
            FILE_delete(path.c_str(), kDeletePriority);
    return true;
}

std::int32_t LEAGUEKIND_FavourTeam() {
    char favour[kFavourRoom] = {};
    std::uint32_t size = sizeof favour;
    SHELL_SetSettingsKey(nullptr);
    if (SHELL_ReadRegistryValue(favour, "FavourTeam", &size) != 0)
        return 0;
    // Ends the text even if the stored value filled the whole buffer.
    favour[sizeof favour - 1] = 0;
    CLeagueTeamInfoReader reader;
    reader.ReadAllTeams(0, false);
    const std::int32_t n = std::min(reader.Count(), kFavourTeams);
    for (std::int32_t i = 0; i < n; ++i) {
        CLeagueTeamRecord team{};
        reader.GetTeam(i, &team);
        const std::string abbreviation(team.abbreviation,
                                       strnlen(team.abbreviation, sizeof team.abbreviation));
        if (strcasecmp(abbreviation.c_str(), favour) == 0)
            return i;
    }
    return 0;
}
