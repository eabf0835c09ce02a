// What the league-creation pages hand to a new season league: the chosen
// teams (database team ids and who controls them), their grouping, the game
// rules, the league options and the user names and passwords per team.
#pragma once

#include "cmn/league/leaguecreateoptions.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteamstructure.h"

#include <cstdint>

// The games per team of a SeasonLength index; 82 for any other index.
inline std::int32_t LEAGUE_GamesPerTeam(std::int32_t seasonLength) {
    return seasonLength == 0 ? 29 : seasonLength == 1 ? 58 : 82;
}

struct CLeagueCreateSettings {
    LeagueTeamList teams; // database team ids while the league is made
    CLeagueTeamStructure structure;
    std::int32_t rules[LEAGUE_RULEWORDS] = {};
    std::int32_t options[LEAGUE_OPTIONWORDS] = {};
    CLeagueCreateOptions users;
};
