// The league kinds the pages pass (0..22) and what each maps to: the
// holder's league type, the save code of its saved table images, and for the
// online kinds the extra files the league leaves in the user's league
// folder. A page's kind is never handed to the holder unmapped.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int32_t LEAGUEKIND_COUNT = 23;
constexpr std::int32_t LEAGUEKIND_FRANCHISE = 7;

struct LeagueKind {
    std::int32_t holderType;
    std::int32_t saveCode;   // the images a load reads
    std::int32_t deleteCode; // the images a delete removes (21 for the exhibition's)
    const char* saveExtension;
    const char* online[2]; // extra files: two of a hosted league, one of a joined; null for none
    bool hosted;
    bool joined;
};

// Null outside 0..22.
const LeagueKind* LEAGUEKIND_Get(std::int32_t kind);
// The kind a creation keeps: for an online league the hosted kind of the
// same family (3 -> 11, 4 -> 13, 5 -> 15, 8 -> 17, 9 -> 19, 10 -> 21); the
// franchise stays 7 whatever is asked; -1 for a kind no creation has.
std::int32_t LEAGUEKIND_CreationKind(std::int32_t kind, bool online);
// "<league folder><id><extension>"; false, with nothing named, for an id that
// is not a plain league name (empty, too long, a separator, "..", a
// control character) or without a league folder.
bool LEAGUEKIND_FilePath(const char* id, const char* extension, std::string* out);
// Deletes the online files of a league of the kind (a missing file is
// ignored); false for a refused id. Local kinds have none.
bool LEAGUEKIND_DeleteOnlineFiles(std::int32_t kind, const char* id);
// The position 0..29 of the stored "FavourTeam" among the first 30 teams of
// team reader selector 0, by abbreviation without regard to case; 0 when
// it is missing or matches none.
std::int32_t LEAGUEKIND_FavourTeam();
