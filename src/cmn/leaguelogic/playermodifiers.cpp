/*
 * Turns a player's morale, ice time, injury type and rating purpose into small rating changes or
 * table indexes, and ages his four modifier levels by one year. The morale and ice-time lookups
 * walk the thresholds of TUNE_moraleModel. CPlayerMoraleModel needs Init before GetValue, since
 * Init gathers the team's and players' numbers and GetValue works from those alone.
 * CPlayerDevelopment owns the CRoster of one team: DevelopTeam moves each player's levels in it
 * and refreshes it once at the end.
 */
#include "cmn/leaguelogic/playermodifiers.h"

#include "cmn/league/leaguegminfo.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leaguestandings.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/leaguelogic/leaguetuning.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <new>

namespace {

// Ratings element by purpose 0..18; other purposes read the overall.
constexpr std::uint8_t kSkaterElement[19] = {0, 1, 3, 16, 21, 8,  20, 14, 2, 4,
                                             5, 6, 9, 18, 10, 15, 17, 19, 11};
// Purposes 16 to 18 hold 0 for goalies, so they select the same element as a purpose outside the
// table.
constexpr std::uint8_t kGoalieElement[19] = {0, 1, 2, 15, 16, 12, 3, 4, 10, 5,
                                             6, 8, 9, 11, 14, 20, 0, 0, 0};

// Modifier change by years past 19 (0..29).
constexpr int kAgeCurve[4][30] = {{-1, 1, 2,  2,  3,  3,  3,  3,  3,  2,  2,  2,  1,  1,  1,
                                   0,  0, -1, -1, -1, -2, -2, -2, -2, -2, -3, -3, -3, -3, -3},
                                  {2, 2, 2, 3, 3, 3, 3,  2,  2,  2,  2,  1,  1,  1,  1,
                                   1, 0, 0, 0, 0, 0, -1, -1, -1, -2, -2, -2, -3, -3, -3},
                                  {1, 1, 1, 2, 2, 3, 2,  2,  2,  2,  2,  1,  1,  1,  1,
                                   1, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -2, -2, -2, -2},
                                  {-2, -2, -2, -2, -1, -1, 0, 0, 1, 1, 1, 1, 1, 1, 1,
                                   1,  1,  1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 1}};

} // namespace

int PLAYER_GetRatingElement(bool goalie, int purpose) {
    if (purpose < 0 || purpose > 18)
        return 0;
    return goalie ? kGoalieElement[purpose] : kSkaterElement[purpose];
}

// The first threshold reached wins, so the thresholds must run from high to low; otherwise a low
// one would hide those after it.
int PLAYER_GetMoraleEffect(int morale) {
    const TuneMoraleModel& t = TUNE_moraleModel;
    for (int i = 0; i < 6; ++i)
        if (morale >= t.moraleThresholds[i])
            return t.moraleModifiers[i];
    return 0;
}

int PLAYER_GetIceTimeModifier(int overall, int minutes) {
    const TuneMoraleModel& t = TUNE_moraleModel;
    int target = 0;
    for (int i = 0; i < 4; ++i)
        if (overall >= t.iceTimeOverallThresholds[i]) {
            target = t.iceTimeOverallTargets[i];
            break;
        }
    // Whole percent of the target, rounded down: 15 minutes against a target of 20 give 75. An
    // overall below all four thresholds has no target and counts as a share of 0, not as a full
    // one.
    const int share = target == 0 ? 0 : minutes * 100 / target;
    if (share >= 100)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (share >= t.iceTimeThresholds[i])
            return t.iceTimeModifiers[i];
    return 0;
}

// Type 4 matters to goalies alone, on every purpose but 4; a skater with it falls to the default
// and loses nothing.
int PLAYER_GetInjuryEffect(bool goalie, int injuryType, int purpose) {
    if (goalie)
        return injuryType == 4 && purpose != 4 ? -10 : 0;
    switch (injuryType) {
    case 1:
    case 5:
        return purpose == 8 || purpose == 10 || purpose == 16 || purpose == 18 ? 0 : -10;
    case 2:
        return purpose == 4 || purpose == 7 || purpose == 16 || purpose == 18 ? 0 : 5;
    case 3:
        return purpose == 4 || purpose == 7 || purpose == 16 || purpose == 18 ? 0 : -5;
    default:
        return 0;
    }
}

void CPlayerMoraleModel::Init(std::int32_t teamIndex, const CLeagueRosterRecord& roster,
                              const CLeaguePlayerRecord* players) {
    team = teamIndex;
    CLeagueGMRecord gm{};
    {
        CLeagueGMInfoReader reader;
        // The record is used only when ReadGM returns 0; otherwise lockerLevel and wonPlayoffs
        // keep the values they had.
        if (reader.ReadGM(teamIndex, &gm) == 0) {
            lockerLevel = gm.upgrades[9];
            wonPlayoffs = gm.prun == 5;
        }
    }
    const std::int32_t year = CLeagueSettingsReader().GetSeasonYear();
    teamPoints = 0;
    gamesPlayed = 0;
    {
        CLeagueStandings s{};
        CLeagueStandingsReader reader;
        if (reader.ReadStandings(teamIndex, year, 0, &s)) {
            // Two for a win and one for an overtime loss or tie, then halved and rounded down: 6
            // wins and 1 overtime loss give 13 / 2 = 6. The tuned team point thresholds must be on
            // this halved scale.
            teamPoints = (2 * s.CountInLastResults(LRES_WIN) + s.CountInLastResults(LRES_OTLOSS) +
                          s.CountInLastResults(LRES_TIE)) /
                         2;
            gamesPlayed = s.Games();
        }
    }
    playerCount = std::clamp<int>(roster.playerCount, 0, LEAGUE_ROSTERPLAYERS);
    CLeagueStatsReader stats;
    stats.BeginBusy();
    for (int i = 0; i < playerCount; ++i) {
        // A non-null players array must hold at least playerCount records in roster order. With
        // null, the indexes come from the roster and everyone is read as a skater.
        const std::int32_t index = players ? players[i].playerIndex : roster.players[i];
        const bool goalie = players && players[i].position == PLAYER_GOALIE;
        CLeaguePlayerStats line{};
        line.Clear();
        const bool found = stats.ReadPlayerStats(index, year, &line, goalie ? 0 : 1, 0);
        times[i] = {found ? (goalie ? line.goalieTime : line.timeOnIce) : 0, found ? line.games : 0,
                    index};
    }
    stats.EndBusy();
}

// Starts at 100 and adds up to three changes. Ice time counts from the team's sixth game and team
// points from its eleventh, while the locker-room change always applies.
std::int32_t CPlayerMoraleModel::GetValue(std::int32_t player, std::int32_t r) const {
    const TuneMoraleModel& t = TUNE_moraleModel;
    int minutes = 0;
    for (int i = 0; i < playerCount; ++i)
        if (times[i].games > 0 && times[i].player == player) {
            // Seconds to minutes per game: 72000 seconds over 60 games give 1200 / 60 = 20. The
            // games test above keeps the divisor from being zero; a player not found stays at 0
            // minutes.
            minutes = times[i].timeOnIce / 60 / times[i].games;
            break;
        }
    int v = 100;
    if (gamesPlayed > 5)
        v += PLAYER_GetIceTimeModifier(r + 50, minutes);
    if (gamesPlayed > 10)
        for (int i = 0; i < 5; ++i)
            if (teamPoints >= t.teamPointsThresholds[i]) {
                v += t.teamPointsModifiers[i];
                break;
            }
    v += t.lockerModifiers[std::clamp(lockerLevel, 0, TUNE_UPGRADELEVELS - 1)];
    return v;
}

// A failed allocation leaves the roster null, which the methods that use it check first.
CPlayerDevelopment::CPlayerDevelopment(std::int32_t team)
    : m_team(team), m_roster(new (std::nothrow) CRoster(team)) {}

CPlayerDevelopment::~CPlayerDevelopment() {
    delete m_roster;
}

void CPlayerDevelopment::DevelopTeam() {
    if (!m_roster)
        return;
    for (int i = 0; i < m_roster->GetPlayerCount(); ++i)
        DevelopPlayer(i);
    m_roster->Refresh();
}

// A missing roster, inactive season or failed copy also gives 0, so DevelopPlayer then treats the
// player as a 19-year-old.
std::int32_t CPlayerDevelopment::GetYearsPast19(std::int32_t i) const {
    CLeaguePlayerRecord p{};
    if (!m_roster || !LEAGUE_IsSeasonActive() || !m_roster->CopyRecord(i, &p))
        return 0;
    const std::int32_t year = CLeagueSettingsReader().GetSeasonYear();
    return std::max(0, year - p.birthYear - 19);
}

void CPlayerDevelopment::DevelopPlayer(std::int32_t i) {
    if (!m_roster || i < 0 || i >= m_roster->GetPlayerCount())
        return;
    const int y = GetYearsPast19(i);
    const int position = m_roster->GetPosition(i);
    const bool goalie = position == PLAYER_GOALIE;
    const int c = m_roster->GetGMRecord().upgrades[2]; // CUPG, coaching
    int p = m_roster->GetRating(i, 6, 0, 1) + 50;
    // Through y = 10 coaching sets the bonus: level 0 adds 34 and level 4 adds 50, the same as for
    // older players.
    if (y < 11)
        p = m_roster->GetRating(i, 6, 0, 1) + 34 + 4 * c;
    p = std::clamp(p, 0, 100);
    int levels[4];
    for (int k = 0; k < 4; ++k) {
        int level = m_roster->GetModifier(i, k);
        // The curve holds running totals, so one year's step is the difference of neighbours: row
        // 0 at y = 1 goes from 1 to 2, d = 1. From y = 29 both indexes are 29 and d is 0.
        int d = kAgeCurve[k][std::min(y + 1, 29)] - kAgeCurve[k][std::min(y, 29)];
        const int up = d + 1;
        int down = d - 1;
        // No level falls before y = 5: a flat step of d = 0 would otherwise have down = -1.
        if (y < 5) {
            down = std::max(down, 0);
            d = std::max(d, 0);
        }
        // Two of the y + 1 remainders pass, so y = 9 opens 2 times in 10 and y = 1 always. The
        // draw is made for y above 0 even when p >= 80 settles the matter, so skipping it would
        // shift the later random numbers.
        const bool open = y == 0 || RAND_Next() % (y + 1) >= y - 1;
        int change = d;
        if (p >= 80 || open) {
            int size = 0;
            const int* group = PLAYER_GetModifierGroup(goalie, k, &size);
            int sum = 0;
            for (int q = 0; q < size; ++q)
                sum += m_roster->GetRating(i, group[q], 0, 1);
            // The group must not be empty, as its size is the divisor. The mean is the chance in
            // 50 of the better step: e = 30 gives up in 60 percent of draws, and 50 or more always
            // does.
            int e = sum / size;
            if (y < 11)
                e += 2 * c - 2;
            change = RAND_Next() % 50 < e ? up : down;
        }
        levels[k] = std::clamp(level + change, 0, PLAYER_MODLEVELS - 1);
    }
    // Levels are stored only after all four are worked out, so each draw reads the player as he
    // was before this year's change.
    for (int k = 0; k < 4; ++k)
        m_roster->SetModifier(i, k, levels[k]);
    m_roster->SetRookie(i, 0);
}
