/*
 * Saves, loads, deletes and lists whole table sets through dbSaveFile, turning each image number
 * into a save kind first. Calls that take a name check it before they touch a set, and a failed
 * load, save or delete leaves its reason in the league error. Listing takes two steps: CountImages
 * picks the image number, then GetImageName and GetImageInfo index the sorted names of that
 * number. Each step reads the names afresh, so an index stays good only while no set is added or
 * removed.
 */
#include "cmn/league/leaguedbimagestore.h"

#include "cmn/db_/dbsavefile.h"
#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueerror.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by all stores: a CountImages on one changes what GetImageName and GetImageInfo read on
// another. At 0 they ask for kind 0.
int g_countedImage = 0;

// The names of a kind's sets, sorted: the directory's own order is arbitrary.
std::vector<std::string> names(int kind) {
    dbSaveFile file(kind);
    std::vector<std::string> out;
    const int count = file.Count(kind);
    // An entry NameAt does not deliver is skipped, so the list can be shorter than Count;
    // CountImages reports the list's size to stay in step with the indexes.
    char name[512];
    for (int i = 0; i < count; ++i)
        if (file.NameAt(kind, i, name, sizeof name))
            out.emplace_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

CLeagueDbImageStore::CLeagueDbImageStore() {
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    // Worked out once, so a league opened or closed later does not change it; no holder or no
    // league gives false.
    m_flag = league && league->IsSeason() && league->GetLeagueType() != LEAGUE_EXHIBITION;
}

int CLeagueDbImageStore::SaveKind(int imageNumber) const {
    switch (imageNumber) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 5;
    case 4:
        return 3;
    case 5:
        return 6;
    default:
        // 6 gives 7 and 19 gives 20; kind 4 is never returned.
        return imageNumber >= 6 && imageNumber <= 19 ? imageNumber + 1 : 0;
    }
}

bool CLeagueDbImageStore::LoadImage(int imageNumber, const char* name) {
    if (!LEAGUE_CheckName("CLeagueDbImageStore::LoadImage", name))
        return false;
    const int kind = SaveKind(imageNumber);
    dbSaveFile file(kind);
    // Asked before Load so that an absent set and an unreadable one get different messages.
    if (file.Missing(kind, name)) {
        LEAGUE_SetError("CLeagueDbImageStore::LoadImage - no saved league \"%s\"", name);
        return false;
    }
    if (file.Load(kind, name) != 0) {
        char path[512] = "";
        file.Path(kind, name, path, sizeof path);
        LEAGUE_SetError("CLeagueDbImageStore::LoadImage - saved league \"%s\" (%s) is damaged",
                        name, path);
        return false;
    }
    return true;
}

bool CLeagueDbImageStore::SaveImage(int imageNumber, const char* name, int keepExisting) {
    if (!LEAGUE_CheckName("CLeagueDbImageStore::SaveImage", name))
        return false;
    const int kind = SaveKind(imageNumber);
    dbSaveFile file(kind);
    // Only the value 1 keeps an existing set; any other goes on to Save.
    if (keepExisting == 1 && !file.Missing(kind, name))
        return true;
    if (file.Save(kind, name) != 0) {
        char path[512] = "";
        file.Path(kind, name, path, sizeof path);
        const int error = file.SaveError();
        LEAGUE_SetError("CLeagueDbImageStore::SaveImage - league \"%s\" could not be written to "
                        "%s: %s",
                        name, path, error ? std::strerror(error) : "the set could not be built");
        return false;
    }
    return true;
}

bool CLeagueDbImageStore::DeleteImage(int imageNumber, const char* name) {
    if (!LEAGUE_CheckName("CLeagueDbImageStore::DeleteImage", name))
        return false;
    const int kind = SaveKind(imageNumber);
    dbSaveFile file(kind);
    if (file.Delete(kind, name) != 0) {
        LEAGUE_SetError("CLeagueDbImageStore::DeleteImage - league \"%s\" could not be deleted",
                        name);
        return false;
    }
    return true;
}

bool CLeagueDbImageStore::ImageExists(int imageNumber, const char* name) {
    if (!LEAGUE_CheckName("CLeagueDbImageStore::ImageExists", name))
        return false;
    const int kind = SaveKind(imageNumber);
    dbSaveFile file(kind);
    return !file.Missing(kind, name);
}

void CLeagueDbImageStore::CountImages(int imageNumber, int* count) {
    g_countedImage = imageNumber;
    if (count)
        *count = int(names(SaveKind(imageNumber)).size());
}

bool CLeagueDbImageStore::GetImageName(int n, char* buffer, std::size_t room) {
    if (!buffer || room == 0)
        return false;
    buffer[0] = 0;
    const std::vector<std::string> list = names(SaveKind(g_countedImage));
    // A name that does not fit with its terminator is refused, not cut, since a cut name would no
    // longer match its set: 8 characters need room for 9.
    if (n < 0 || std::size_t(n) >= list.size() || list[std::size_t(n)].size() >= room)
        return false;
    std::snprintf(buffer, room, "%s", list[std::size_t(n)].c_str());
    return true;
}

bool CLeagueDbImageStore::GetImageInfo(int n, LeagueImageInfo* out) {
    if (!out)
        return false;
    const int kind = SaveKind(g_countedImage);
    const std::vector<std::string> list = names(kind);
    if (n < 0 || std::size_t(n) >= list.size())
        return false;
    struct stat st {};
    dbSaveFile file(kind);
    // A set that vanished after the listing ends here, with *out untouched.
    if (!file.Status(kind, list[std::size_t(n)].c_str(), &st))
        return false;
    out->size = std::uint64_t(st.st_size);
    out->modified = st.st_mtime;
    return true;
}

void LEAGUE_ResetImageStore() {
    g_countedImage = 0;
}
