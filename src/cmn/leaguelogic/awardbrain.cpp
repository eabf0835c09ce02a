/*
 * Picks award winners by reading filtered and sorted rows of the statistics tables and copying the
 * chosen row into the caller's table. The season pass sets a position filter and an order for an
 * award, finds a row by rank, by first match or by highest score, and hands it to
 * AWARDBRAIN_SetPlayerAward or SetTeamAward. The playoff pass settles its team awards first,
 * because the champion's team index selects the roster searched for the player award. Row numbers
 * hold only for the filter and order in force, so a winner is written before either changes.
 */
#include "cmn/leaguelogic/awardbrain.h"

#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/math/random.h"

#include <climits>
#include <cstdio>
#include <memory>

namespace {

// Position filters of the player tables.
enum : int { SKATERS = 0, FORWARDS = 1, DEFENCE = 2, GOALIES = 3, ROOKIESKATERS = 4 };

// AWARDBRAIN_CoachName indexes this by team, so the order of the names is what ties a coach to a
// team.
constexpr const char* kCoaches[30] = {
    "Walt Brennan",   "Jacques Dufour", "Ken Halloway",   "Ray Ostrowski", "Dale Mercer",
    "Pete Lindqvist", "Gord Tremblay",  "Barry Kowalski", "Stan Whitford", "Luc Gagnon",
    "Mike Rasmussen", "Al Denholm",     "Terry Flanagan", "Bob Carrick",   "Jim Solberg",
    "Roger Paquette", "Don McAllister", "Fred Haugen",    "Bill Ivanek",   "Marc Lemieux",
    "Ed Sorensen",    "Craig Donnelly", "Hank Zelinski",  "Paul Archer",   "Glen Vasko",
    "Rick Boudreau",  "Tom Ekholm",     "Lou Marchetti",  "Sam Kettering", "Neil Fortier",
};

// A cell of another type reads as 0, so asking for a column that holds no integer gives a zero
// score and no error.
std::int32_t Int(const CStatsBrain& stats, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    stats.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT ? cell.i : 0;
}

float Float(const CStatsBrain& stats, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    stats.GetRow(row, column, &cell);
    return cell.type == STATSCELL_FLOAT ? cell.f : 0.0f;
}

void SetTeamAward(AwardEntry* table, const CStatsBrain& teams, std::int32_t row, int award) {
    // Row 0 of an empty table fails this test and the entry keeps its old contents;
    // AWARDBRAIN_GivePlayoffAwards relies on that to notice that there is no champion.
    if (row < 0 || row >= teams.GetRowCount())
        return;
    StatsCell name;
    teams.GetRow(row, STATSCOL_SHORTNAME, &name);
    table[award].teamIndex = Int(teams, row, 9);
    std::snprintf(table[award].teamName, sizeof table[award].teamName, "%s",
                  name.type == STATSCELL_TEXT ? name.text : "");
}

void SortBy(CStatsBrain& stats, std::int32_t filter, std::int32_t column) {
    stats.SetFilter(STATSFILTER_POSITION, filter);
    stats.Sort(column, 0, 0);
}

void GiveRow(AwardEntry* table, const CStatsBrain& stats, std::int32_t row, int award) {
    // AWARDBRAIN_SetPlayerAward does not check the row itself, so the -1 of BestRow or a fixed
    // rank past the end is stopped here.
    if (row >= 0 && row < stats.GetRowCount())
        AWARDBRAIN_SetPlayerAward(table, stats, row, award);
}

std::int32_t Points(const CStatsBrain& stats, std::int32_t row) {
    return Int(stats, row, 49);
}

// shots against / (goals-against average x factor), 0 without an average.
std::int32_t GoalieShare(const CStatsBrain& stats, std::int32_t row, float factor) {
    const float average = Float(stats, row, 76);
    // Written as a negation so that a NaN ends here too, along with zero and negative averages;
    // the division below then has a positive divisor.
    if (!(average > 0.0f))
        return 0;
    // With 1800 in column 71, an average of 2.5 and a factor of 5 this is 1800 / 12.5 = 144; a
    // fraction is cut off.
    return std::int32_t(float(Int(stats, row, 71)) / (average * factor));
}

// The first visible row of the highest score; -1 without rows.
template <class Score> std::int32_t BestRow(const CStatsBrain& stats, Score score) {
    std::int32_t best = -1;
    std::int32_t high = INT_MIN;
    for (std::int32_t r = 0; r < stats.GetRowCount(); ++r) {
        const std::int32_t s = score(r);
        // Strictly greater, so on equal scores the earlier row stays and the order set by the
        // caller breaks the tie. The INT_MIN start lets a negative score win.
        if (s > high) {
            high = s;
            best = r;
        }
    }
    return best;
}

// Skaters by points + 5 x F017 + plus/minus against goalies by their share of
// shots + 6 x F017; the skater filter's goalie filter is three above it.
void AllRound(AwardEntry* table, CStatsBrain& stats, int award, std::int32_t filter) {
    stats.SetFilter(STATSFILTER_POSITION, filter);
    // From -1 a score of 0 can win but a negative one cannot. A skater with 90 points, 8 in column
    // 51 and 20 in column 54 scores 90 + 40 + 20 = 150.
    std::int32_t best = -1;
    for (std::int32_t r = 0; r < stats.GetRowCount(); ++r) {
        const std::int32_t s = Points(stats, r) + 5 * Int(stats, r, 51) + Int(stats, r, 54);
        if (s > best) {
            best = s;
            AWARDBRAIN_SetPlayerAward(table, stats, r, award);
        }
    }
    // The best skater score is carried over, so a goalie must exceed it: a share of 144 plus 6 x 1
    // is also 150 and leaves the award with the skater above.
    stats.SetFilter(STATSFILTER_POSITION, filter + 3);
    for (std::int32_t r = 0; r < stats.GetRowCount(); ++r) {
        const std::int32_t s = GoalieShare(stats, r, 5.0f) + 6 * Int(stats, r, 51);
        if (s > best) {
            best = s;
            AWARDBRAIN_SetPlayerAward(table, stats, r, award);
        }
    }
}

} // namespace

const char* AWARDBRAIN_CoachName(std::int32_t team) {
    return team >= 0 && team < 30 ? kCoaches[team] : nullptr;
}

void AWARDBRAIN_SetPlayerAward(AwardEntry* table, const CStatsBrain& stats, std::int32_t row,
                               int award) {
    if (!table || award < 0 || award >= AWARD_COUNT)
        return;
    AwardEntry& e = table[award];
    StatsCell first, last;
    stats.GetRow(row, 1, &first);
    stats.GetRow(row, 0, &last);
    e.teamIndex = Int(stats, row, 9);
    std::snprintf(e.teamName, sizeof e.teamName, "%s", "NoTeam");
    e.artId = Int(stats, row, 44);
    e.playerIndex = Int(stats, row, 43);
    std::snprintf(e.name, sizeof e.name, "%s %s", first.type == STATSCELL_TEXT ? first.text : "",
                  last.type == STATSCELL_TEXT ? last.text : "");
}

void AWARDBRAIN_GiveSeasonAwards(AwardEntry* table, std::int32_t year) {
    if (!table)
        return;
    auto players = std::make_unique<CStatsBrain>();
    auto teams = std::make_unique<CStatsBrain>();
    players->Init(STATS_PLAYERS, year, 0);
    teams->Init(STATS_TEAMS, year, 0);
    CStatsBrain& p = *players;

    teams->Sort(STATSCOL_POINTS, 0, 0);
    SetTeamAward(table, *teams, 0, AWARD_BESTRECORD);

    SortBy(p, SKATERS, 49);
    GiveRow(table, p, 0, AWARD_SCORING);

    AllRound(table, p, AWARD_MOSTVALUABLE, SKATERS);

    SortBy(p, DEFENCE, 54);
    // Plus/minus 30 with 45 points scores 30 + 22 = 52, as the half is cut. The sort before only
    // decides ties.
    GiveRow(table, p, BestRow(p, [&](std::int32_t r) { return Int(p, r, 54) + Points(p, r) / 2; }),
            AWARD_DEFENCEMAN);

    SortBy(p, SKATERS, 49);
    // The limit is an integer division: 80 in column 46 gives 26, so 25 in column 50 qualifies and
    // 26 does not. The first match in points order ends the search.
    for (std::int32_t r = 0; r < p.GetRowCount(); ++r)
        if (Int(p, r, 50) < Int(p, r, 46) / 3) {
            GiveRow(table, p, r, AWARD_GENTLEMAN);
            break;
        }

    AllRound(table, p, AWARD_ROOKIE, ROOKIESKATERS);

    SortBy(p, GOALIES, 54);
    GiveRow(table, p,
            BestRow(p,
                    [&](std::int32_t r) {
                        return GoalieShare(p, r, 1.0f) + Int(p, r, 46) + 5 * Int(p, r, 51);
                    }),
            AWARD_GOALIE);

    teams->Sort(STATSCOL_GOALSAGAINST, 0, 0);
    if (teams->GetRowCount() > 0) {
        // The last row of the goals-against order is taken as the team that allowed fewest. Column
        // 9 is the team index in both tables, which allows the comparison with the goalie rows
        // below.
        const std::int32_t fewest = Int(*teams, teams->GetRowCount() - 1, 9);
        SortBy(p, GOALIES, 46);
        for (std::int32_t r = 0; r < p.GetRowCount(); ++r)
            if (Int(p, r, 9) == fewest) {
                GiveRow(table, p, r, AWARD_FEWESTGOALS);
                break;
            }
    }

    SortBy(p, SKATERS, 54);
    // Row 30 is the 31st, so with fewer visible skaters GiveRow drops the award.
    GiveRow(table, p, 30, AWARD_PLUSMINUS31);

    // A goalie whose score beats every skater's.
    p.SetFilter(STATSFILTER_POSITION, SKATERS);
    // Without skater rows this stays at INT_MIN, and the first goalie with an average takes the
    // award.
    std::int32_t high = INT_MIN;
    for (std::int32_t r = 0; r < p.GetRowCount(); ++r)
        high = std::max(high, Int(p, r, 50) / 2 + Points(p, r) + Int(p, r, 54));
    p.SetFilter(STATSFILTER_POSITION, GOALIES);
    for (std::int32_t r = 0; r < p.GetRowCount(); ++r) {
        if (!(Float(p, r, 76) > 0.0f))
            continue;
        const std::int32_t s = GoalieShare(p, r, 13.0f) + Int(p, r, 46);
        // The bar rises with each better goalie, whose row overwrites the one before. 1800 shots
        // at an average of 2.5 give 1800 / 32.5 = 55, and 60 in column 46 makes 115.
        if (s > high) {
            high = s;
            GiveRow(table, p, r, AWARD_GOALIEOVERALL);
        }
    }

    SortBy(p, FORWARDS, 54);
    // First forward in plus/minus order below the points limit: 82 in column 46 gives 246 / 4 =
    // 61, so 60 points qualify and 61 do not.
    for (std::int32_t r = 0; r < p.GetRowCount(); ++r)
        if (Points(p, r) < 3 * Int(p, r, 46) / 4) {
            GiveRow(table, p, r, AWARD_TWOWAY);
            break;
        }

    SortBy(p, SKATERS, 51);
    GiveRow(table, p, 0, AWARD_F017);
    SortBy(p, SKATERS, 47);
    GiveRow(table, p, 0, AWARD_GOALS);

    teams->Sort(STATSCOL_POINTSPERCENT, 0, 0);
    // The coach comes from a random row among the first five of the percentage order, so the same
    // statistics can give different winners.
    const std::int32_t r = RAND_Next() % 5;
    if (r < teams->GetRowCount()) {
        SetTeamAward(table, *teams, r, AWARD_COACH);
        AwardEntry& coach = table[AWARD_COACH];
        const char* name = AWARDBRAIN_CoachName(coach.teamIndex);
        // A team index outside 0..29 has no coach name, and the team's short name stands in for
        // it.
        std::snprintf(coach.name, sizeof coach.name, "%s", name ? name : coach.teamName);
        coach.artId = -1;
    }
    players->Free();
    teams->Free();
}

void AWARDBRAIN_GivePlayoffAwards(AwardEntry* table, std::int32_t year) {
    if (!table)
        return;
    auto teams = std::make_unique<CStatsBrain>();
    teams->Init(STATS_TEAMS, year, 1);
    // The order must match the structure filter values 0, 1 and 2 that the loop passes as node.
    const int awards[] = {AWARD_CHAMPION, AWARD_CONFERENCE1, AWARD_CONFERENCE2};
    for (int node = 0; node < 3; ++node) {
        teams->SetFilter(STATSFILTER_STRUCTURE, node);
        teams->Sort(STATSCOL_WINS, 0, 0);
        SetTeamAward(table, *teams, 0, awards[node]);
    }
    // This works only if the caller set the team index negative beforehand, since a table without
    // rows leaves the entry untouched.
    if (table[AWARD_CHAMPION].teamIndex < 0) {
        teams->Free();
        return;
    }
    auto roster = std::make_unique<CStatsBrain>();
    roster->InitForTeam(STATS_ROSTER, year, 1, table[AWARD_CHAMPION].teamIndex);
    AllRound(table, *roster, AWARD_PLAYOFFVALUABLE, SKATERS);
    roster->Free();
    teams->Free();
}
