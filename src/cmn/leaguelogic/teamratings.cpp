/*
 * Averages player ratings over a team's roster and lines into five sub-ratings and their mean.
 * Init records the team and the league kind and drops the old roster; Compute loads the new one on
 * first use and reuses it until Init or Release. Sums are kept in 16 bits and divisions drop the
 * fraction.
 */
#include "cmn/leaguelogic/teamratings.h"

#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueseason.h"

#include <algorithm>
#include <new>

namespace {
// An average of 20 becomes 75; 45 or more is capped at 100.
std::int32_t Scale(std::int32_t average) {
    return std::clamp(average + 55, 0, 100);
}
} // namespace

void CTeamRatings::Init(std::int32_t teamIndex) {
    Release();
    team = teamIndex;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    level = season && season->GetLeagueType() == LEAGUE_FRANCHISE ? 1 : 0;
}

void CTeamRatings::Release() {
    delete roster;
    roster = nullptr;
}

// If the roster cannot be allocated every slot becomes -1, and Compute then leaves the ratings as
// they were.
void CTeamRatings::LoadLines() {
    if (roster)
        return;
    roster = new (std::nothrow) CRoster(team);
    for (int k = 0; k < ROSTER_LINEKINDS; ++k)
        for (int s = 0; s < ROSTER_MAXSLOTS; ++s)
            lines[k][s] = roster && s < ROSTER_slotcount[k] ? roster->GetLinePlayer(k, s) : -1;
}

// Needs a loaded roster; Compute checks for one before it gets here.
std::int16_t CTeamRatings::Rating(int i, int purpose) const {
    return std::int16_t(roster->GetRating(i, purpose, level, 1));
}

std::int16_t CTeamRatings::ScoringValue(int i) const {
    return std::int16_t(std::int16_t(Rating(i, 1) + Rating(i, 13) + Rating(i, 10) + Rating(i, 11) +
                                     Rating(i, 5) + Rating(i, 4) + Rating(i, 12)) /
                        7);
}

std::int16_t CTeamRatings::CheckingValue(int i) const {
    return std::int16_t(
        std::int16_t(Rating(i, 15) + Rating(i, 9) + Rating(i, 7) + Rating(i, 2) + Rating(i, 4)) /
        5);
}

std::int16_t CTeamRatings::SpecialTeamsValue(int i) const {
    return std::int16_t(std::int16_t(Rating(i, 13) + Rating(i, 10) + Rating(i, 11) + Rating(i, 5)) /
                        4);
}

// A player who fills two slots counts twice. With no filled slot the average is 0, which scales to
// 55.
template <class F> std::int32_t CTeamRatings::OverSlots(int first, int last, F value) const {
    std::int16_t sum = 0, n = 0;
    for (int k = first; k <= last; ++k)
        for (int s = 0; s < ROSTER_slotcount[k]; ++s)
            if (lines[k][s] >= 0) {
                sum = std::int16_t(sum + value(lines[k][s]));
                ++n;
            }
    return Scale(n ? sum / n : 0);
}

void CTeamRatings::Compute() {
    LoadLines();
    if (!roster)
        return;
    std::int16_t scoreSum = 0, checkSum = 0, dressed = 0;
    for (int i = 0; i < roster->GetPlayerCount(); ++i) {
        // Scoring and checking cover dressed players only, whatever line they are on.
        if (!roster->IsDressed(i))
            continue;
        scoreSum = std::int16_t(scoreSum + ScoringValue(i));
        checkSum = std::int16_t(checkSum + CheckingValue(i));
        ++dressed;
    }
    scoring = Scale(dressed ? scoreSum / dressed : 0);
    checking = Scale(dressed ? checkSum / dressed : 0);
    defence = OverSlots(ROSTER_LINE_DEFENCE1, ROSTER_LINE_DEFENCE1 + 2,
                        [&](int i) { return Rating(i, 0); });
    // Walks the line kinds by number, so the kinds from ROSTER_LINE_PP5 to the one after
    // ROSTER_LINE_PP4 must stay adjacent.
    powerPlay = OverSlots(ROSTER_LINE_PP5, ROSTER_LINE_PP4 + 1,
                          [&](int i) { return SpecialTeamsValue(i); });
    const int starter = lines[ROSTER_LINE_GOALIES][0], backup = lines[ROSTER_LINE_GOALIES][1];
    // The starter weighs four times the backup and a missing goalie counts as 0. Ratings of 40 and
    // 30 give 32 + 6 = 38, so 88 after the goalies' own offset of 50.
    const double g =
        0.8 * (starter >= 0 ? Rating(starter, 0) : 0) + 0.2 * (backup >= 0 ? Rating(backup, 0) : 0);
    goaltending = std::clamp(int(g) + 50, 0, 100);
    overall = (goaltending + checking + powerPlay + scoring + defence) / 5;
}
