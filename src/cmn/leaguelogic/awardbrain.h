// The winners of a season's and a playoff run's awards, chosen from the
// statistics tables of the year into the caller's table of award entries
// (one per award number, at least 0..17). An award the statistics cannot
// decide leaves its entry as the caller had it.
#pragma once

#include <cstdint>

class CStatsBrain;

// Award numbers.
enum AwardNumber : int {
    AWARD_CHAMPION = 0,        // playoffs, team: most wins over the playoffs
    AWARD_BESTRECORD = 1,      // season, team: most points
    AWARD_CONFERENCE1 = 2,     // playoffs, team
    AWARD_CONFERENCE2 = 3,     // playoffs, team
    AWARD_SCORING = 4,         // most points
    AWARD_MOSTVALUABLE = 5,    // all-round score, skaters against goalies
    AWARD_DEFENCEMAN = 6,      // plus/minus + points / 2
    AWARD_GENTLEMAN = 7,       // first in points with few penalty minutes
    AWARD_ROOKIE = 8,          // all-round score of the rookies
    AWARD_PLAYOFFVALUABLE = 9, // all-round score on the champion's roster
    AWARD_GOALIE = 10,
    AWARD_FEWESTGOALS = 11, // the busiest goalie of the team that allowed fewest
    AWARD_PLUSMINUS31 = 12, // the 31st of the plus/minus order
    AWARD_GOALIEOVERALL = 13,
    AWARD_TWOWAY = 14,
    AWARD_F017 = 15,
    AWARD_GOALS = 16,
    AWARD_COACH = 17,
    AWARD_COUNT = 18,
};

struct AwardEntry {
    std::int32_t artId; // -1 for the coach award
    std::int32_t playerIndex;
    char name[50]; // "first last", or the coach's name
    std::int32_t teamIndex;
    char teamName[50]; // "NoTeam" for a player award, else the team's short name
};

void AWARDBRAIN_GiveSeasonAwards(AwardEntry* table, std::int32_t year);
void AWARDBRAIN_GivePlayoffAwards(AwardEntry* table, std::int32_t year);
// From visible row `row` of a player table.
void AWARDBRAIN_SetPlayerAward(AwardEntry* table, const CStatsBrain& stats, std::int32_t row,
                               int award);
// The coach of a team index 0..29; null outside.
const char* AWARDBRAIN_CoachName(std::int32_t team);
