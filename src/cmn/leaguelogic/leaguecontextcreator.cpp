/*
 * Copies league statistics into the executor's context for the two sides of a game. The team half
 * builds a statistics table for one year, finds each side's row and copies its cells, then sorts
 * the table to turn row numbers into ranks. The player half reads the statistics of each slot on
 * both sides and writes them as goalie or skater values. Group 0 holds the current year, and group
 * 1 holds the previous season for teams and the career for players. Without an executor nothing is
 * written.
 */
#include "cmn/leaguelogic/leaguecontextcreator.h"

#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/holder.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/leaguelogic/statsbrain.h"

namespace {

struct ColumnCode {
    std::int32_t column;
    int code;
};
// Team-table columns (character codes) and the context codes they fill.
constexpr ColumnCode kRecord[] = {{'X', 0},  {'Y', 1},  {'[', 2},  {'Z', 3},  {'W', 10}, {']', 11},
                                  {'_', 12}, {'^', 13}, {'b', 14}, {'c', 15}, {'`', 16}, {'a', 17}};
constexpr ColumnCode kRecordThisYear[] = {{'p', 4}, {'r', 5}, {'q', 6},
                                          {'s', 7}, {'u', 8}, {'t', 9}};
constexpr ColumnCode kExtra[] = {{'y', 0}, {'{', 1}, {'z', 2}, {'h', 3},
                                 {'j', 4}, {'k', 5}, {'i', 6}};
// Sorts whose row numbers rank the teams: points, power play, penalty kill.
constexpr ColumnCode kRanks[] = {{'\\', 20}, {'m', 21}, {'n', 22}};

constexpr int kSides = 2;
constexpr int kGoalieCode = 5; // player field 1 of a goalie

// A cell that does not hold an integer reads as 0, so callers cannot tell it from a real zero.
std::int32_t Cell(const CStatsBrain& table, std::int32_t row, std::int32_t column) {
    StatsCell cell;
    table.GetRow(row, column, &cell);
    return cell.type == STATSCELL_INT ? cell.i : 0;
}

// Column 9 holds the team index. The row returned is good only until the next Sort, and -1 means
// the team is not in the table.
std::int32_t FindTeam(const CStatsBrain& table, std::int32_t team) {
    for (std::int32_t r = 0; r < table.GetRowCount(); ++r)
        if (Cell(table, r, 9) == team)
            return r;
    return -1;
}

// The context takes whole numbers, so seconds become full minutes and the two ratios are scaled
// and cut off: an average of 2.5 is stored as 250 and a save percentage of 0.875 as 875. The place
// in the array is the context code, so the order must not change.
void WriteGoalie(CLeagueContext& c, int side, int slot, int group, const CLeaguePlayerStats& s) {
    const std::int32_t values[14] = {s.f017,
                                     s.games,
                                     s.goalieTime / 60,
                                     s.goals,
                                     s.assists,
                                     s.penaltyMinutes,
                                     s.goalsAgainst,
                                     s.shotsAgainst,
                                     s.wins,
                                     s.losses,
                                     s.ties,
                                     s.shutouts,
                                     std::int32_t(s.GetGoalsAgainstAverage() * 100.0f),
                                     std::int32_t(s.GetSavePercentage() * 1000.0f)};
    for (int code = 0; code < 14; ++code)
        c.SetGoalieContext(side, slot, group, code, values[code]);
}

// ColumnCode is reused here with the statistic itself in its column member, not a table column.
void WriteSkater(CLeagueContext& c, int side, int slot, int group, const CLeaguePlayerStats& s) {
    // Code 5 is not a skater value.
    const ColumnCode values[] = {{s.f017, 0},     {s.games, 1},     {s.timeOnIce / 60, 2},
                                 {s.goals, 3},    {s.assists, 4},   {s.penaltyMinutes, 6},
                                 {s.f008, 7},     {s.plusMinus, 8}, {s.shots, 9},
                                 {s.ppGoals, 10}, {s.shGoals, 11},  {s.gwGoals, 12},
                                 {s.gtGoals, 13}, {s.f002, 14},     {s.f003, 15}};
    for (const ColumnCode& v : values)
        c.SetSkaterContext(side, slot, group, v.code, v.column);
}

} // namespace

// Codes 11 and 13 are filled later only under table option 1, so clearing both sides first keeps
// values of an earlier game from staying behind.
void CLeagueContextCreator::WriteTeamContext() {
    if (!m_executor)
        return;
    static constexpr int kCleared[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 11, 13};
    for (int side = 0; side < kSides; ++side)
        for (int code : kCleared)
            m_executor->GetContext().SetTeamContext(side, code, 0);
    WriteStandingsContext(m_year, 0);
}

void CLeagueContextCreator::WritePreviousSeasonContext() {
    WriteStandingsContext(m_year - 1, 1);
}

void CLeagueContextCreator::WriteStandingsContext(std::int32_t year, std::int32_t group) {
    if (!m_executor)
        return;
    CLeagueContext& context = m_executor->GetContext();
    CStatsBrain table;
    table.Init(STATS_TEAMS, year, m_tableOption);
    std::int32_t teams[kSides];
    for (int side = 0; side < kSides; ++side) {
        // Stored before the row check, because the ranking loop below needs both team indexes even
        // when a row is missing here.
        teams[side] = m_executor->GetTeamValue(side, 0);
        const std::int32_t row = FindTeam(table, teams[side]);
        if (row < 0)
            continue;
        for (const ColumnCode& c : kRecord)
            context.SetTeamRecordContext(side, group, c.code, Cell(table, row, c.column));
        // These codes exist only for the current year; the previous season gets just the kRecord
        // values and the ranks.
        if (group == 0) {
            for (const ColumnCode& c : kRecordThisYear)
                context.SetTeamRecordContext(side, group, c.code, Cell(table, row, c.column));
            for (const ColumnCode& c : kExtra)
                context.SetTeamExtraContext(side, c.code, Cell(table, row, c.column));
        }
        if (m_tableOption == 1) {
            context.SetTeamContext(side, 11, Cell(table, row, 'S'));
            CLeagueHolder* holder = LEAGUE_GetHolder();
            CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
            // Without a holder or season, code 13 keeps the value it had, which is 0 after
            // WriteTeamContext.
            if (season)
                context.SetTeamContext(side, 13, season->GetGamesInSeries(season->PlayoffRound()));
        }
    }
    for (const ColumnCode& rank : kRanks) {
        // Sorting moves the rows, so each side must be looked up again after every sort. The row
        // then gives the rank: a team found in row 0 is ranked 1. This loop comes last because the
        // cell copies above use rows found before any sort.
        table.Sort(rank.column, 1, 2);
        for (int side = 0; side < kSides; ++side) {
            const std::int32_t row = FindTeam(table, teams[side]);
            if (row >= 0)
                context.SetTeamRecordContext(side, group, rank.code, row + 1);
        }
    }
}

void CLeagueContextCreator::WritePlayerStatsContext() {
    WritePlayers(false);
}

void CLeagueContextCreator::WriteCareerStatsContext() {
    WritePlayers(true);
}

void CLeagueContextCreator::WritePlayers(bool career) {
    if (!m_executor)
        return;
    CLeagueContext& context = m_executor->GetContext();
    CLeagueStatsReader reader;
    // The stock history is merged around reads that may reach it.
    const bool busy = career || m_year <= LEAGUE_LEAGUEYEARBASE;
    // BeginBusy and EndBusy must stay paired under the same condition, with no return between
    // them.
    if (busy)
        reader.BeginBusy();
    const int group = career ? 1 : 0;
    for (int side = 0; side < kSides; ++side) {
        int bestSlot = -1;
        // Starting at 1 goal and 0 points lets a skater with one goal qualify, since he ties on
        // goals and has 1 point against 0. A skater with no goals fails both tests. On a full tie
        // the earlier slot stays.
        std::int32_t bestGoals = 1, bestPoints = 0; // a goal is needed for the mark
        for (int slot = 0; slot < CLeagueContext::kSlots; ++slot) {
            const std::int32_t player = m_executor->GetPlayerValue(side, 0, slot);
            const bool goalie = m_executor->GetPlayerValue(side, 1, slot) == kGoalieCode;
            CLeaguePlayerStats s;
            // Cleared for each slot, so that nothing of the previous player is written for this
            // one.
            s.Clear();
            // Goalies are read with group 0 and skaters with group 1; this is separate from the
            // context group, which tells career from season.
            const std::int32_t statGroup = goalie ? 0 : 1;
            if (career)
                reader.ReadCareerStats(player, m_year, &s, statGroup, m_statsKind);
            else
                reader.ReadPlayerStats(player, m_year, &s, statGroup, m_statsKind);
            if (goalie) {
                WriteGoalie(context, side, slot, group, s);
                continue;
            }
            WriteSkater(context, side, slot, group, s);
            if (career)
                continue;
            // The leading scorer is always chosen on kind 0 statistics. When kind 1 is being
            // written, the player is read a second time for the comparison, while the context
            // keeps the kind 1 values.
            CLeaguePlayerStats season = s;
            if (m_statsKind == 1) {
                season.Clear();
                reader.ReadPlayerStats(player, m_year, &season, 1, 0);
            }
            const std::int32_t points = season.goals + season.assists;
            // Goals decide first and points break a tie: 30 goals with 60 points beats 30 goals
            // with 55, but loses to 31 goals with 40.
            if (season.goals > bestGoals || (season.goals == bestGoals && points > bestPoints)) {
                bestGoals = season.goals;
                bestPoints = points;
                bestSlot = slot;
            }
        }
        // Marks at most one skater a side. In a career pass bestSlot stays -1, so no mark is
        // written.
        if (bestSlot >= 0)
            context.SetSkaterContext(side, bestSlot, 3, 3, 1);
    }
    if (busy)
        reader.EndBusy();
}
