// What each league type ships with: its teams and their grouping, its
// default game rules and its default league options.
#pragma once

#include <cstdint>

class CLeagueTeamStructure;
struct LeagueTeamList;

// League options array: a leading word, then these words.
enum LeagueOptionWord : int {
    LOPT_LEAD = 0,
    LOPT_SEASONLENGTH, // 0, 1, 2: seasons of 29, 58, 82 games
    LOPT_PLAYOFFFORMAT,
    LOPT_ALLSTARFORMAT,
    LOPT_ROSTERS,
    LOPT_OTLOSS,
    LOPT_PLAYOFFTIEBREAK,
    LOPT_CPUTRADING,
    LOPT_ABORTGAMES,
    LOPT_LINECHANGES,
    LOPT_UNNAMED, // league setting 31 in the SM_LIIGA league
    LOPT_NUMTEAMS,
    LOPT_ROUNDROBINLENGTH,
    LOPT_FRANCHISE, // used by the franchise only
    LEAGUE_OPTIONWORDS
};
static_assert(LEAGUE_OPTIONWORDS == 14);

// Appends the type's teams to the list (each computer-controlled, while it
// holds fewer than 30) and gives the node the type's names and positions.
// Either may be null. count only matters to the tournament (0 or above 16
// means 16). Types without a structure change nothing.
void LEAGUE_BuildTeamStructure(int type, int count, CLeagueTeamStructure* node,
                               LeagueTeamList* teams);
// The database's default rules, then the type's own words (the leading word
// and ClockSpeed keep the database's). Types without defaults leave rules untouched.
void LEAGUE_GetDefaultRules(int type, std::int32_t* rules);
// The type's options; the leading and the franchise word are left as they were.
void LEAGUE_GetDefaultOptions(int type, std::int32_t* options);
