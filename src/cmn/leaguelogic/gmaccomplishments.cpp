/*
 * Turns what a team achieved into points for its general manager. Init loads the totals and fixes
 * the multiplier, AddPoints sums the raw points of one category, scales them and adds them to the
 * career and season totals, and Save writes them to the GM row. Init must have succeeded before
 * AddPoints.
 */
#include "cmn/leaguelogic/gmaccomplishments.h"

#include "cmn/league/leaguegminfo.h"
#include "cmn/leaguelogic/leaguetuning.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kWinPoints = 2;

// The points of the first row whose (exclusive) upper bound is above the value.
template <std::size_t N> std::int32_t RangePoints(const std::int16_t (&rows)[N][3], int value) {
    // Rows must be sorted by rising upper bound; a value at or above the last bound earns nothing.
    for (const auto& row : rows)
        if (row[1] > value)
            return row[2];
    return 0;
}

} // namespace

bool CGMAccomplishments::Init(std::int32_t teamIndex) {
    team = teamIndex;
    CLeagueGMRecord gm{};
    CLeagueGMInfoReader reader;
    if (reader.ReadGM(teamIndex, &gm) != 0)
        return false;
    careerAtLoad = career = gm.epts;
    season = gm.ypts;
    upgradePoints = gm.upts;
    tradePoints = gm.tpts;
    // A career of 10,000 points leaves 70 percent. The value stays fixed until the next Init.
    multiplier = 100.0f - 0.003f * float(gm.epts);
    return true;
}

std::int32_t CGMAccomplishments::AddPoints(int category, const CGMAccomplishmentData& d) {
    const TuneAccomplishments& t = TUNE_accomplishments;
    std::int32_t a = 0;
    switch (category) {
    case 0: {
        if (d.won)
            a += kWinPoints;
        // Trade points stop at a cap: with 2 per move, a cap of 20 and 19 already given, one more
        // move earns 1.
        if (d.tradeMoves && tradePoints < t.tradeMoves[1]) {
            const std::int32_t given = std::min<std::int32_t>(d.tradeMoves * t.tradeMoves[0],
                                                              t.tradeMoves[1] - tradePoints);
            a += given;
            tradePoints += given;
        }
        if (d.sellOut)
            a += t.sellOut[0];
        break;
    }
    case 1:
        a += RangePoints(t.draftPosition, d.draftPosition);
        a += RangePoints(t.attendance, d.attendanceRank);
        break;
    case 2:
        a += std::min<std::int32_t>(d.awards * t.playerAwards[0], t.playerAwards[1]);
        a += RangePoints(t.profit, d.profitRank);
        for (const auto& row : t.playoffs)
            if (row[0] == d.playoffResult)
                a += row[1];
        break;
    case 3:
        a += RangePoints(t.gmRankings, d.gmRank);
        break;
    default:
        return 0;
    }
    if (a == 0)
        return 0;
    // Single-precision on purpose: a product that is whole in exact
    // arithmetic lands just below it and is not raised.
    const std::int32_t points = std::int32_t(std::ceil(multiplier * float(a) * 0.01f));
    season += points;
    const std::int32_t before = career;
    career += points;
    // Counts the hundreds crossed: going from 290 to 305 gives 3 - 2 = 1 upgrade point.
    upgradePoints += career / 100 - before / 100;
    Save();
    return points;
}

bool CGMAccomplishments::Save() {
    // The row is read afresh so that its other fields keep their stored values.
    CLeagueGMRecord gm{};
    {
        CLeagueGMInfoReader reader;
        if (reader.ReadGM(team, &gm) != 0)
            return false;
    }
    gm.epts = career;
    gm.ypts = season;
    gm.upts = upgradePoints;
    gm.tpts = tradePoints;
    CLeagueGMInfoWriter writer;
    return writer.WriteGM(gm);
}
