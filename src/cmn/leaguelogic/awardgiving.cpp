/*
 * Runs the award brain on a fresh table and writes the decided entries to the league's award
 * table. Each pass clears its table, lets the brain fill it, then stores entry by entry; a team
 * index still at -1 marks an award without a winner. Season player awards go through a map because
 * some stored numbers differ from the brain's entry numbers.
 */
#include "cmn/leaguelogic/awardgiving.h"

#include "cmn/league/leagueawards.h"
#include "cmn/leaguelogic/awardbrain.h"

#include <cstdio>

namespace {

// Entries start without a winner; an award the brain cannot decide keeps
// team -1 and is not stored (it would read back as a winner).
void ClearTable(AwardEntry* table) {
    // The values follow the field order of AwardEntry: art, player, name, team, team name.
    for (int i = 0; i < AWARD_COUNT; ++i)
        table[i] = AwardEntry{-1, -1, "", -1, ""};
}

void StoreTeam(CLeagueAwardWriter& writer, const AwardEntry& e, int number, std::int32_t year) {
    if (e.teamIndex >= 0)
        writer.InsertTeamAward(number, year, e.teamIndex);
}

void StorePlayer(CLeagueAwardWriter& writer, const AwardEntry& e, int number, std::int32_t year) {
    // The coach entry passes here too: it has a team, while its player index is still the -1 from
    // ClearTable.
    if (e.teamIndex < 0)
        return;
    CLeagueAwardRecord record;
    record.team = e.teamIndex;
    std::snprintf(record.teamName, sizeof record.teamName, "%.50s", e.teamName);
    record.artId = e.artId;
    record.SetPlayerIndex(e.playerIndex);
    record.SetPlayerName(e.name);
    writer.InsertPlayerAward(number, year, record);
}

} // namespace

void LEAGUE_GiveSeasonAwards(std::int32_t year) {
    CLeagueAwardWriter writer;
    AwardEntry table[AWARD_COUNT];
    ClearTable(table);
    AWARDBRAIN_GiveSeasonAwards(table, year);
    StoreTeam(writer, table[AWARD_BESTRECORD], 1, year);
    struct Stored {
        int number;
        int entry;
    };
    // Pairs of stored number and brain entry. Entry 17, the coach, goes out as 14, which pushes
    // entries 14..16 up to 15..17. Entry 9 is absent because the playoff pass fills it.
    static constexpr Stored kPlayers[] = {{4, 4},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
                                          {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 17},
                                          {15, 14}, {16, 15}, {17, 16}};
    for (const Stored& s : kPlayers)
        StorePlayer(writer, table[s.entry], s.number, year);
}

void LEAGUE_GivePlayoffAwards(std::int32_t year) {
    CLeagueAwardWriter writer;
    AwardEntry table[AWARD_COUNT];
    ClearTable(table);
    AWARDBRAIN_GivePlayoffAwards(table, year);
    // These team awards are stored under their entry number, so no map is needed.
    for (int award : {0, 2, 3})
        StoreTeam(writer, table[award], award, year);
    StorePlayer(writer, table[AWARD_PLAYOFFVALUABLE], AWARD_PLAYOFFVALUABLE, year);
}
