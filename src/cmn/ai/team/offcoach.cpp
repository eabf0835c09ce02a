/*
 * Adds match events to the per-team statistics words and keeps a separate table of shoot-out
 * rounds. Counters are addressed by byte offset into TeamStatsRecord, so that layout decides which
 * word goes up. Shoot-out attempts are numbered across both teams, even for team 0 and odd for
 * team 1, and the recording functions turn that number into a cell of the table.
 */
#include "cmn/ai/team/offcoach.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/stats.h"
#include "cmn/ai/matchstate.h"

namespace {
constexpr int kRounds = 6;
// The extra last column caches how many of the team's rounds equal 1.
std::uint8_t s_shootout[2][kRounds + 1];

std::int32_t Get(int team, std::size_t offset) {
    return STATS_GetTeamWord(team, static_cast<int>(offset));
}

void Add(int team, std::size_t offset) {
    STATS_AddTeamWord(team, static_cast<int>(offset), 1);
}

bool IsTeam(int team) {
    return team == 0 || team == 1;
}

void Recount(int team) {
    std::uint8_t n = 0;
    for (int r = 0; r < kRounds; ++r)
        n += s_shootout[team][r] == 1;
    s_shootout[team][kRounds] = n;
}

// The team and round of an attempt; false for a negative attempt.
bool RoundOf(std::int32_t attempt, int* team, int* round) {
    // Attempt 7 is team 1, round 3. From attempt 10 on, the round stays at 5, so later attempts
    // reuse that cell.
    if (attempt < 0)
        return false;
    *team = attempt & 1;
    *round = attempt / 2 > 5 ? 5 : attempt / 2;
    return true;
}
} // namespace

std::int32_t COACH_GetStatIndex(const Skater* s) {
    if (!s)
        return -1;
    const CAIObject* a = AIOBJ_Get(s->handle);
    if (a && a->controller >= 0)
        return a->controller;
    return s->handle < 20 ? -1 : -2;
}

void OFFCOACH_CountShot(int team, bool insideZone) {
    Add(team, offsetof(TeamStatsRecord, shots));
    if (insideZone)
        Add(team, offsetof(TeamStatsRecord, zoneShots));
}

void OFFCOACH_CountEvent(int team, int id) {
    switch (id) {
    case 28:
        Add(team, offsetof(TeamStatsRecord, count28));
        break;
    case 29:
        Add(team, offsetof(TeamStatsRecord, count29));
        break;
    case 56:
        Add(team, offsetof(TeamStatsRecord, count56));
        break;
    case 58:
        // Event 58 counts only while its total trails that of event 28: with both at 3, another 58
        // is dropped.
        if (Get(team, offsetof(TeamStatsRecord, count58)) <
            Get(team, offsetof(TeamStatsRecord, count28)))
            Add(team, offsetof(TeamStatsRecord, count58));
        break;
    case 90:
        Add(team, offsetof(TeamStatsRecord, count90));
        break;
    case 94:
        Add(team, offsetof(TeamStatsRecord, count94));
        break;
    default:
        break;
    }
}

void OFFCOACH_CountAdvantage(int team) {
    if (!IsTeam(team))
        return;
    Add(team, offsetof(TeamStatsRecord, powerPlayOpportunities));
    Add(1 - team, offsetof(TeamStatsRecord, timesShortHanded));
}

void OFFCOACH_ZoneSecond(int team) {
    Add(team, offsetof(TeamStatsRecord, zoneSeconds));
}

void OFFCOACH_PowerPlaySecond() {
    const int a = COACH_Get(0)->skatersAllowed, b = COACH_Get(1)->skatersAllowed;
    if (a != b)
        Add(a > b ? 0 : 1, offsetof(TeamStatsRecord, powerPlaySeconds));
}

void SHOOTOUT_Reset() {
    for (auto& team : s_shootout)
        for (std::uint8_t& b : team)
            b = 0;
}

std::uint8_t SHOOTOUT_GetResult(int team, int round) {
    if (!IsTeam(team) || round < 0 || round > kRounds)
        return 0;
    if (round == kRounds)
        return s_shootout[team][kRounds];
    const std::uint8_t v = s_shootout[team][round];
    // Rebuilds the attempt number, the reverse of RoundOf. With 5 attempts made, team 0's round 2
    // is attempt 4 and already past, so an unmarked cell reads as 2; team 1's round 2 is attempt 5
    // and returns its cell as stored.
    if (team + 2 * round >= MATCH().attempts)
        return v;
    return v == 1 ? 1 : 2;
}

void SHOOTOUT_StartSuddenDeath() {
    for (int team = 0; team < 2; ++team) {
        // Overwrites a goal scored in round 5, and the recount then takes it out of the total.
        s_shootout[team][5] = 2;
        Recount(team);
    }
}

void SHOOTOUT_RecordGoal(std::int32_t attempt) {
    int team = 0, round = 0;
    if (!RoundOf(attempt, &team, &round))
        return;
    s_shootout[team][round] = 1;
    Recount(team);
}

void SHOOTOUT_RecordMiss(std::int32_t attempt) {
    int team = 0, round = 0;
    if (RoundOf(attempt, &team, &round))
        s_shootout[team][round] = 2;
}
