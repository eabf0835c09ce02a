// Sorting a statistics table by a column, the conference standings order and
// the clinch and elimination marks of the standings.
#include "cmn/leaguelogic/statsbrain.h"
#include "cmn/leaguelogic/statscolumns.h"

#include "cmn/league/holder.h"
#include "cmn/league/league.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Orders the rows of a statistics table and works out which teams have clinched or gone out.
// CStatsBrain::Sort picks the row array by table kind and hands it to a stable sort, whose
// comparison derives a key from the column number, then has the visible rows rebuilt where the
// kind needs it. The conference order is no plain comparison: it is arranged from the team
// structure. ComputeStandingsMarks reuses that arrangement on altered win counts, which it writes
// into the shared standings records and puts back after each trial.
constexpr int kGoalie = LEAGUE_GOALIEPOSITION;

// The sorter of the sort that runs: its column and row count.
struct StatsSorter {
    std::int32_t column = 0;
    std::int32_t count = 0;
};
StatsSorter* g_sorter = nullptr;

// Puts the larger value first, so number columns run downwards while CompareText runs upwards.
// Values that are neither larger nor smaller tie.
template <class T> int Larger(T a, T b) {
    return a > b ? -1 : (a < b ? 1 : 0);
}

// Unsigned bytes, the smaller first; ends as soon as either text ends, so a
// text that starts the other ties with it.
int CompareText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Column 1 compares first names and then last names; columns 0 and 2 do the reverse. The second
// name is consulted only when the leading names are fully equal. "Smith" and "Smithson" tie as
// texts but differ in length, so they return 0 without a look at the other name.
int CompareNames(std::int32_t column, const CLeaguePlayerRecord& a, const CLeaguePlayerRecord& b) {
    const bool firstFirst = column == 1;
    const char* pa = firstFirst ? a.firstName : a.lastName;
    const char* pb = firstFirst ? b.firstName : b.lastName;
    const int r = CompareText(pa, pb);
    if (r != 0 || std::strlen(pa) != std::strlen(pb))
        return r;
    return CompareText(firstFirst ? a.lastName : a.firstName,
                       firstFirst ? b.lastName : b.firstName);
}

// Column 26 repeats column 25 without a sort.
const StatsRatingColumn* FindRatingSort(std::int32_t column) {
    return column == 26 ? nullptr : STATSCOL_FindRating(column);
}

// Picks the rating element by the player's own position, so one column can rank goalies and
// skaters in the same list. A stored 255 counts as 0 and sorts below any positive rating instead
// of on top.
int RatingKey(const StatsRatingColumn& r, const CLeaguePlayerRecord& p) {
    const int element = p.position == kGoalie ? r.goalie : r.skater;
    if (element < 0)
        return 0; // the other group's column counts as 0
    const int value = p.ratings[element];
    return value == 255 ? 0 : value;
}

std::int32_t Seconds(const StatsPlayerRow& row) {
    return row.stats ? STATSCOL_SecondsPlayed(*row.player, *row.stats) : 0;
}

// Integer sort keys of the statistics columns; a row without statistics
// counts 0. Columns 57, 58 and 60, 61 sort as 56 and 59.
bool StatKey(std::int32_t column, const StatsPlayerRow& row, std::int32_t* out) {
    // Cleared statistics stand in for a row that has none. The return value then still depends on
    // the column alone, which HasPlayerSort relies on when it probes with an empty row.
    static const CLeaguePlayerStats kNone = [] {
        CLeaguePlayerStats s;
        s.Clear();
        return s;
    }();
    if (column == 57 || column == 58)
        column = 56;
    else if (column == 60 || column == 61)
        column = 59;
    return STATSCOL_StatValue(column, *row.player, row.stats ? *row.stats : kNone, out);
}

// False means the column has no float key, not that the player lacks a value: a row without
// statistics still returns true, with 0.
bool FloatKey(std::int32_t column, const StatsPlayerRow& row, float* out) {
    if (column != 68 && column != 69 && column != 76 && column != 78 && column != 79)
        return false;
    if (!row.stats) {
        *out = 0.0f;
        return true;
    }
    const CLeaguePlayerStats& s = *row.stats;
    switch (column) {
    case 68:
        *out = s.GetShootingPercentage();
        break;
    case 69:
        *out = s.GetF003PerF002();
        break;
    case 76:
        *out = s.GetGoalsAgainstAverage();
        break;
    case 78:
        *out = s.GetSavePercentage();
        break;
    // Column 79 is seconds played per game, for example 3600 seconds in 3 games gives 1200. The
    // test on games keeps a player without games from dividing by zero.
    default:
        *out = s.games > 0 ? float(Seconds(row)) / float(s.games) : 0.0f;
        break;
    }
    return true;
}

// The age comes from the row, where it was worked out for the season date, because
// STATSCOL_BioValue does not supply it.
bool BioKey(std::int32_t column, const StatsPlayerRow& row, std::int32_t* out) {
    if (column == 4) {
        *out = row.age;
        return true;
    }
    // Team, index, art, slot and source do not sort.
    if (column == 9 || column == 43 || column == 44 || column == 45 || column == 80)
        return false;
    return STATSCOL_BioValue(column, row, out);
}

// Finds out whether a column sorts by asking the key functions themselves, so a column added to
// one of them is picked up here without a second list. The probe needs a real record because the
// key functions dereference the player; its null statistics are allowed. The key values are thrown
// away.
bool HasPlayerSort(std::int32_t column) {
    StatsPlayerRow probe{};
    CLeaguePlayerRecord record{};
    probe.player = &record;
    std::int32_t i = 0;
    float f = 0.0f;
    return column == 0 || column == 1 || column == 2 || column == 85 || FindRatingSort(column) ||
           BioKey(column, probe, &i) || StatKey(column, probe, &i) || FloatKey(column, probe, &f);
}

// The ranges follow the character codes, so 'V' to 'g' also takes in the signs between 'Z' and
// 'a', such as the backslash of the points column. They must match the cases of
// STATSSORT_CompareTeams: a column left out here is never sorted, even if it has a case there.
bool HasTeamSort(std::int32_t column) {
    return column == 'T' || (column >= 'V' && column <= 'g') || (column >= 'l' && column <= 'o');
}

// Points decide first, then wins including overtime wins, then goals for. With 90 points each, a
// team with 40 W and 2 OTW stands ahead of one with 41 W and 0 OTW, whatever their goals.
int ComparePoints(const CLeagueStandings& a, const CLeagueStandings& b) {
    int r = Larger(a.GetPoints(), b.GetPoints());
    if (r == 0)
        r = Larger(a.W + a.OTW, b.W + b.OTW);
    if (r == 0)
        r = Larger(a.GF, b.GF);
    return r;
}

bool ByPoints(const StatsTeamRow& a, const StatsTeamRow& b) {
    return ComparePoints(*a.standings, *b.standings) < 0;
}

// These league types are ranked as one table whose first eight rows make the playoffs; the
// division leader rows play no part in their marks.
bool SingleTableType(int type) {
    return (type >= 6 && type <= 8) || (type >= 15 && type <= 20);
}

// Rows 0..7 of a single table, or the first eight of each conference of 15.
bool PlayoffRow(int type, std::size_t row) {
    if (SingleTableType(type))
        return row < 8;
    return row <= 7 || (row >= 15 && row <= 22);
}

// The first three rows of each block of 15. This holds only for rows in the order
// ArrangeConferenceOrder leaves, with the leaders of three divisions at the head of each
// conference.
bool DivisionLeaderRow(std::size_t row) {
    return row <= 2 || (row >= 15 && row <= 17);
}

} // namespace

// Keeps a sorter that already exists. If the allocation fails the pointer stays null, which the
// sort functions check for; the sort itself works without it.
void STATSSORT_Begin() {
    if (!g_sorter)
        g_sorter = new (std::nothrow) StatsSorter;
}

void STATSSORT_End() {
    delete g_sorter;
    g_sorter = nullptr;
}

// Tries the kinds of key in turn, and the first that knows the column decides. A row without a
// player ties with any other, and so does a column that no key function knows.
int STATSSORT_ComparePlayers(std::int32_t column, const StatsPlayerRow& a,
                             const StatsPlayerRow& b) {
    if (!a.player || !b.player)
        return 0;
    if (column == 0 || column == 1 || column == 2)
        return CompareNames(column, *a.player, *b.player);
    if (column == 85)
        return CompareText(a.abbreviation, b.abbreviation);
    if (const StatsRatingColumn* r = FindRatingSort(column))
        return Larger(RatingKey(*r, *a.player), RatingKey(*r, *b.player));
    std::int32_t x = 0, y = 0;
    if (BioKey(column, a, &x) && BioKey(column, b, &y))
        return Larger(x, y);
    if (StatKey(column, a, &x) && StatKey(column, b, &y))
        return Larger(x, y);
    float fx = 0.0f, fy = 0.0f;
    if (FloatKey(column, a, &fx) && FloatKey(column, b, &fy))
        return Larger(fx, fy);
    return 0;
}

int STATSSORT_CompareTeams(std::int32_t column, const StatsTeamRow& a, const StatsTeamRow& b) {
    const CLeagueStandings& x = *a.standings;
    const CLeagueStandings& y = *b.standings;
    switch (column) {
    case 'T':
        return CompareText(a.team->shortName, b.team->shortName);
    case 'V':
        return Larger(x.Games(), y.Games());
    case 'W':
        return Larger(x.GF, y.GF);
    case 'X':
        return Larger(x.W + x.OTW, y.W + y.OTW);
    case 'Y':
        return Larger(x.L, y.L);
    case 'Z':
        return Larger(x.OTL, y.OTL);
    case '[':
        return Larger(x.T, y.T);
    case '\\':
        // The one column here with tie-breaks; the others compare a single value and leave equal
        // teams in their former order.
        return ComparePoints(x, y);
    case ']':
        return Larger(x.GA, y.GA);
    case '^':
        return Larger(x.PPT, y.PPT);
    case '_':
        return Larger(x.PPGF, y.PPGF);
    case '`':
        return Larger(x.PPGA, y.PPGA);
    case 'a':
        return Larger(x.TSH, y.TSH);
    case 'b':
        return Larger(x.SHGF, y.SHGF);
    case 'c':
        return Larger(x.SHGA, y.SHGA);
    case 'd':
        return Larger(x.LWST, y.LWST);
    case 'e':
        return Larger(x.LWTS, y.LWTS);
    case 'f':
        return Larger(x.LLST, y.LLST);
    case 'g':
        return Larger(x.LLTS, y.LLTS);
    case 'l':
        return Larger(x.GetPointsPercentage(), y.GetPointsPercentage());
    case 'm':
        return Larger(x.GetPowerPlayPercentage(), y.GetPowerPlayPercentage());
    case 'n':
        return Larger(x.GetPenaltyKillPercentage(), y.GetPenaltyKillPercentage());
    // The shooting column sorts by the short-handed scoring percentage.
    case 'o':
        return Larger(x.GetShortHandedScoringPercentage(), y.GetShortHandedScoringPercentage());
    default:
        return 0;
    }
}

// Merge sorts: equal keys stay in order, and the name comparison (whose ties
// are not transitive) can never lead a sort outside its rows.
void STATSSORT_SortPlayerRows(std::int32_t column, StatsPlayerRow* rows, std::int32_t count) {
    if (g_sorter) {
        g_sorter->column = column;
        g_sorter->count = count;
    }
    // An unknown column would tie throughout and change nothing, so the check spares a sort
    // without effect.
    if (!rows || count <= 1 || !HasPlayerSort(column))
        return;
    std::stable_sort(rows, rows + count,
                     [column](const StatsPlayerRow& a, const StatsPlayerRow& b) {
                         return STATSSORT_ComparePlayers(column, a, b) < 0;
                     });
}

void STATSSORT_SortTeamRows(std::int32_t column, StatsTeamRow* rows, std::int32_t count) {
    if (g_sorter) {
        g_sorter->column = column;
        g_sorter->count = count;
    }
    if (!rows || count <= 1 || !HasTeamSort(column))
        return;
    std::stable_sort(rows, rows + count, [column](const StatsTeamRow& a, const StatsTeamRow& b) {
        return STATSSORT_CompareTeams(column, a, b) < 0;
    });
}

void CStatsBrain::Sort(std::int32_t column, std::int32_t, std::int32_t list) {
    STATSSORT_Begin();
    switch (m_kind) {
    case STATS_DRAFTCLASS: {
        // The draft lists are sorted in place and no view is rebuilt for them. Any list value
        // other than 1 means the goalies.
        std::vector<StatsPlayerRow>& rows = (list == 1 ? m_draftSkaters : m_draftGoalies).rows;
        STATSSORT_SortPlayerRows(column, rows.data(), std::int32_t(rows.size()));
        break;
    }
    case STATS_GMS:
    case STATS_NONE:
        break;
    case STATS_TEAMS:
        if (column == STATSCOL_CONFERENCEORDER)
            ArrangeConferenceOrder();
        else
            STATSSORT_SortTeamRows(column, m_teamRows.data(), std::int32_t(m_teamRows.size()));
        // The sort has moved rows to other places, so the visible list must be made again before
        // anyone reads rows through it.
        RebuildViews();
        break;
    case STATS_STOCKPLAYERS:
        STATSSORT_SortPlayerRows(column, m_players.rows.data(),
                                 std::int32_t(m_players.rows.size()));
        // List 0 shows the goalies, 1 the skaters; any other list keeps the view.
        if (list == 0 || list == 1)
            RebuildPlayerView(list == 0 ? 3 : 0);
        break;
    default:
        STATSSORT_SortPlayerRows(column, m_players.rows.data(),
                                 std::int32_t(m_players.rows.size()));
        RebuildViews();
        break;
    }
    STATSSORT_End();
}

// Rebuilds the order from each row's flat position, not from the present row order. A table with
// all positions filled therefore gives the same result however it was sorted before, with full
// ties falling back to flat position. ComputeStandingsMarks depends on this when it calls it again
// and again.
void CStatsBrain::ArrangeConferenceOrder() {
    const int total = m_structure.CountTeams();
    std::vector<StatsTeamRow>& rows = m_teamRows;
    // The order needs a row at every flat position of the structure; a table
    // that lacks some is ranked by points alone.
    bool complete = int(rows.size()) == total;
    std::vector<StatsTeamRow> flat(rows.size());
    std::vector<bool> filled(rows.size(), false);
    for (const StatsTeamRow& r : rows) {
        // With as many rows as positions, no position out of range and none used twice, each slot
        // of flat is sure to be filled. One failure is enough to give up the structure order.
        if (!complete || r.position < 0 || r.position >= total || filled[std::size_t(r.position)]) {
            complete = false;
            break;
        }
        flat[std::size_t(r.position)] = r;
        filled[std::size_t(r.position)] = true;
    }
    if (!complete) {
        std::stable_sort(rows.begin(), rows.end(), ByPoints);
        return;
    }
    // Every leaf's rows by points, leaf by leaf in depth-first order; the
    // flat order keeps each node's teams together.
    struct Walker {
        std::vector<StatsTeamRow>& flat;
        // Returns the offset just past the node's teams. A leaf of 5 teams at offset 10 sorts rows
        // 10 to 14 and returns 15. An inner node's own teams come before its children's and are
        // stepped over unsorted.
        int Walk(const CLeagueTeamStructure* node, int offset) {
            if (!node)
                return offset;
            const int own = node->TeamCount();
            if (node->ChildCount() == 0) {
                const int end = std::min(offset + own, int(flat.size()));
                if (offset < end)
                    std::stable_sort(flat.begin() + offset, flat.begin() + end, ByPoints);
                return offset + own;
            }
            offset += own;
            for (int c = 0; c < node->ChildCount(); ++c)
                offset = Walk(node->Child(c), offset);
            return offset;
        }
    } walker{flat};
    walker.Walk(&m_structure, 0);

    // Each conference with divisions: the division leaders first, then the
    // others, each group by points. Division k's leader is taken at k times
    // its size, so the divisions are taken to be of equal size.
    int offset = m_structure.TeamCount();
    for (int c = 0; c < m_structure.ChildCount(); ++c) {
        const CLeagueTeamStructure* conference = m_structure.Child(c);
        if (!conference)
            continue;
        const int size = conference->CountTeams();
        // A conference without divisions is a leaf that the walk has already ordered by points, so
        // it is left as it is.
        if (conference->ChildCount() > 0 && offset + size <= int(flat.size())) {
            std::vector<bool> leader(std::size_t(size), false);
            std::vector<StatsTeamRow> leaders, others;
            for (int k = 0; k < conference->ChildCount(); ++k) {
                const CLeagueTeamStructure* division = conference->Child(k);
                // With three divisions of 5 teams the leaders are taken at 0, 5 and 10, since the
                // walk has put each division's best team first. They then fill places 0 to 2 and
                // the other twelve follow from place 3.
                const int at = k * (division ? division->CountTeams() : 0);
                if (at < size && !leader[std::size_t(at)]) {
                    leader[std::size_t(at)] = true;
                    leaders.push_back(flat[std::size_t(offset + at)]);
                }
            }
            for (int i = 0; i < size; ++i)
                if (!leader[std::size_t(i)])
                    others.push_back(flat[std::size_t(offset + i)]);
            std::stable_sort(leaders.begin(), leaders.end(), ByPoints);
            std::stable_sort(others.begin(), others.end(), ByPoints);
            std::copy(leaders.begin(), leaders.end(), flat.begin() + offset);
            std::copy(others.begin(), others.end(), flat.begin() + offset + int(leaders.size()));
        }
        offset += size;
    }
    rows = flat;
}

// Tests each team by two imagined finishes of the season: a worst case that shows whether it has
// clinched, and, if not, a best case that shows whether it can still get in.
void CStatsBrain::ComputeStandingsMarks() {
    if (m_kind != STATS_TEAMS)
        return;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeague* league = holder ? holder->GetLeague() : nullptr;
    const int type = league ? league->GetLeagueType() : 0;
    const CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    // The marks are reset before the early return, so a league type or phase that is not worked
    // out shows each team as in contention.
    for (StatsTeamRow& r : m_teamRows)
        r.mark = STATS_INCONTENTION;
    const bool twoConferences = type == 3 || type == 4 || type == 9 || type == 10;
    if (!season || (!twoConferences && !SingleTableType(type)) ||
        (twoConferences && season->Phase() >= 3))
        return;
    std::int32_t games = 0;
    CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_GAMESPERTEAM, &games);

    // Caps the rows that can earn a place. rowOf returns the row count for a team it does not
    // find, which is never below n, so such a team fails both tests.
    const std::size_t n = std::min<std::size_t>(m_teamRows.size(), LEAGUE_MAXTEAMS);
    std::vector<StatsTeamRow> saved = m_teamRows;
    // Copying the rows copies only pointers to the standings, so the win counts that the trials
    // overwrite need a copy of their own.
    std::vector<std::int32_t> wins(m_teamRows.size());
    for (std::size_t i = 0; i < m_teamRows.size(); ++i)
        wins[i] = m_teamRows[i].standings->W;
    auto restore = [&] {
        // The saved row order must come back first, because wins[i] belongs to the team that stood
        // at row i before the arranging moved the rows.
        m_teamRows = saved;
        for (std::size_t i = 0; i < m_teamRows.size(); ++i)
            m_teamRows[i].standings->W = wins[i];
    };
    // Turns the games left into regulation wins. With 82 games, 20 L, 0 T, 5 OTW and 7 OTL, W
    // becomes 50, whatever it was. Goals stay as they are, so the goal tie-break uses today's
    // figures.
    auto winOut = [games](CLeagueStandings* s) { s->W = games - (s->L + s->T + s->OTW + s->OTL); };
    auto rowOf = [this](std::int32_t team) {
        for (std::size_t i = 0; i < m_teamRows.size(); ++i)
            if (m_teamRows[i].standings->team == team)
                return i;
        return m_teamRows.size();
    };

    for (int flat = 0; flat < m_structure.CountTeams(); ++flat) {
        const std::int32_t u = m_structure.GetTeam(flat);
        std::int32_t mark = -1;
        // Everyone else wins out: is u still in?
        for (StatsTeamRow& r : m_teamRows)
            if (r.standings->team != u)
                winOut(r.standings);
        ArrangeConferenceOrder();
        std::size_t at = rowOf(u);
        if (at < n) {
            if (SingleTableType(type)) {
                if (at < 8)
                    mark = STATS_PLAYOFFCLINCHED;
            } else if (DivisionLeaderRow(at)) {
                // Tested before the playoff rows, which include the leader rows; the other way
                // round no team would get the division mark.
                mark = STATS_DIVISIONCLINCHED;
            } else if (PlayoffRow(type, at)) {
                mark = STATS_PLAYOFFCLINCHED;
            }
        }
        // The second trial must start from the true standings, with the rivals' added wins taken
        // away again.
        restore();
        if (mark < 0) {
            // u alone wins out: can it still get in?
            const std::size_t own = rowOf(u);
            if (own < m_teamRows.size())
                winOut(m_teamRows[own].standings);
            ArrangeConferenceOrder();
            at = rowOf(u);
            // Here the rivals stay at their present records. A team that misses the playoff rows
            // even so is eliminated.
            mark = at < n && PlayoffRow(type, at) ? STATS_INCONTENTION : STATS_ELIMINATED;
            restore();
        }
        // The mark goes into the saved rows, because each restore copies them over the table and
        // would wipe a mark set there.
        for (StatsTeamRow& r : saved)
            if (r.standings->team == u)
                r.mark = mark;
    }
    // Brings the finished marks into the table, in the row order it had on entry.
    m_teamRows = saved;
}
