/*
 * Runs the playoff bracket: seeds teams from sorted standings, writes each series' games into the
 * league schedule, and settles series from the box scores as they come in. The bracket travels as
 * a tree of team lists whose order is the seeding, because both scheduling and settling pair a
 * list from the outside in. A round is seeded, scheduled, then advanced until it reports all
 * series decided, and the winners' tree it returns can be sorted by seed and scheduled as the next
 * round. Progress is kept in the league tables through game and team statuses, not in this code.
 */
#include "cmn/leaguelogic/schedulebrain.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguegamestatreader.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueteaminforeader.h"
#include "cmn/league/leagueteamstructure.h"
#include "cmn/leaguelogic/statsbrain.h"
#include "lib/platform/core/calendar.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxSeries = 7; // a series' date list has seven places
constexpr int kMaxTeams = 30;
// Settings index that receives the winner of the last remaining series.
constexpr int kChampionSetting = 28;

// Column 9 supplies the team index; a cell of another type reads as 0.
std::int32_t TeamOfRow(const CStatsBrain& table, std::int32_t row) {
    StatsCell cell;
    table.GetRow(row, 9, &cell);
    return cell.type == STATSCELL_INT ? cell.i : 0;
}

// Flattens a node into at most 30 team indexes, in seed order; a negative count gives an empty
// list.
std::vector<std::int32_t> Teams(const CLeagueTeamStructure& node) {
    std::vector<std::int32_t> out(std::size_t(std::clamp(node.CountTeams(), 0, kMaxTeams)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = node.GetTeam(int(i));
    return out;
}

void SetStatus(const std::vector<std::int32_t>& teams, std::int32_t status) {
    CLeagueTeamWriter writer;
    for (std::int32_t t : teams)
        writer.SetTeamStatus(t, status);
}

// Pairs the list from the outside in: eight teams meet as 0-7, 1-6, 2-5 and 3-4. With an odd count
// the middle team gets no series. SCHEDULE_AdvanceRound pairs the same way, so the list order must
// not change between scheduling and settling.
void AddSeries(std::uint16_t d0, int games, const std::int32_t* pattern,
               const std::vector<std::int32_t>& t, int round) {
    const int m = int(t.size());
    CLeagueScheduleWriter writer;
    for (int i = 0; i < m / 2; ++i) {
        // Every second series starts a day later and games are two days apart, so a best of seven
        // runs on d0, d0+2 up to d0+12 while its neighbour uses the days between.
        std::uint16_t day = std::uint16_t(d0 + (i % 2));
        for (int j = 0; j < games; ++j, day = std::uint16_t(day + 2)) {
            CLeagueGameRecord g{};
            // A 1 in the pattern gives the home game to the team nearer the front of the list, the
            // better seed.
            const bool first = pattern[j] == 1;
            g.home = first ? t[std::size_t(i)] : t[std::size_t(m - 1 - i)];
            g.away = first ? t[std::size_t(m - 1 - i)] : t[std::size_t(i)];
            DATE_toymd(day, nullptr, &g.month, &g.day, nullptr);
            // The first games/2+1 games must be played in any case: of seven, indexes 0 to 3 are
            // to play and 4 to 6 only if needed.
            g.status = j >= games / 2 + 1 ? LGAME_IFNEEDED : LGAME_TOPLAY;
            g.round = round;
            writer.InsertGame(g);
        }
    }
}

// Rounds 1 to 3 give the winner 7, 8 or 9 and the loser 11, 12 or 13. Other rounds than 1 to 4
// change nothing.
void SetSeriesResult(std::int32_t winner, std::int32_t loser, int round) {
    CLeagueTeamWriter writer;
    std::int32_t w = 0, l = 0;
    switch (round) {
    case 1:
    case 2:
    case 3:
        w = 6 + round, l = 10 + round;
        break;
    case 4: {
        // The loser's old status picks the round 4 codes, so it has to be read before the writes
        // below replace it.
        CLeagueTeamRecord team{};
        CLeagueTeamInfoReader().ReadTeam(loser, &team);
        const bool third = team.playoffStatus == 5;
        w = third ? 15 : 10, l = third ? 16 : 14;
        break;
    }
    default:
        return;
    }
    writer.SetTeamStatus(winner, w);
    writer.SetTeamStatus(loser, l);
}

// Status of a team in an undecided series: wins plus one, until it is one win short. In a best of
// seven 0, 1 and 2 wins give 1, 2 and 3, and 3 wins give 4, or 6 in round 4.
void SetSeriesStatus(std::int32_t team, int wins, int needed, int round) {
    CLeagueTeamWriter writer;
    if (wins < needed - 1)
        writer.SetTeamStatus(team, wins + 1);
    else if (wins == needed - 1)
        writer.SetTeamStatus(team, round == 4 ? 6 : 4);
}

void PostSeries(std::int32_t winner, std::int32_t loser, bool final) {
    const std::int32_t payload[3] = {winner, loser, final ? 1 : 0};
    DB_postjob(SCHEDULE_SERIESMESSAGE, payload, sizeof payload, false);
}

} // namespace

// SCHEDULE_SeedFromStandings sorts and reads the table but does not fill it, so this has to come
// first.
void SCHEDULE_InitStandingsTable(CStatsBrain* brain, std::int32_t year, std::int32_t playoffs) {
    brain->Init(STATS_TEAMS, year, playoffs);
}

// Puts the top n teams into dest, or the top n of each child when source has children. dest is
// freed before source is read, so the two must be different objects.
void SCHEDULE_SeedFromStandings(CStatsBrain* standings, const CLeagueTeamStructure& source,
                                CLeagueTeamStructure* dest, int n) {
    dest->Free();
    dest->SetName(source.Name());
    n = std::clamp(n, 0, kMaxTeams);
    standings->Sort('Q', 0, 2);
    const std::int32_t rows = standings->GetRowCount();
    std::vector<std::int32_t> picked;
    if (source.ChildCount() == 0) {
        for (std::int32_t r = 0; r < std::min<std::int32_t>(n, rows); ++r)
            picked.push_back(TeamOfRow(*standings, r));
        dest->SetTeams(int(picked.size()), picked.data());
        return;
    }
    std::vector<CLeagueTeamStructure> children(std::size_t(source.ChildCount()));
    // First table row of the current child. The sorted table is read as consecutive blocks in
    // child order: with two children of 15 teams and n = 8, rows 0 to 7 and 15 to 22 are picked.
    std::int32_t segment = 0;
    for (int c = 0; c < source.ChildCount(); ++c) {
        const CLeagueTeamStructure* child = source.Child(c);
        const int count = child ? child->CountTeams() : 0;
        picked.clear();
        for (int r = 0; r < std::min(n, count) && segment + r < rows; ++r)
            picked.push_back(TeamOfRow(*standings, segment + r));
        children[std::size_t(c)].SetName(child ? child->Name() : "");
        children[std::size_t(c)].SetTeams(int(picked.size()), picked.data());
        // Advances by the child's full team count, not by the number picked, or the next child
        // would start among this one's lower seeds.
        segment += count;
    }
    dest->SetChildren(int(children.size()), children.data());
}

// Schedules one round. A node with children and at least three teams is paired inside each child
// and extra is ignored; otherwise all its teams form one list. pattern must hold at least games
// entries.
void SCHEDULE_ScheduleGroup(std::uint16_t day, int games, const std::int32_t* pattern,
                            const CLeagueTeamStructure& node, int round,
                            const CLeagueTeamStructure* extra) {
    if (!pattern || games < 1 || games > kMaxSeries)
        return;
    // In a single game each team is already one win short, so it starts with the status
    // SetSeriesStatus gives for that.
    const std::int32_t status = games == 1 ? (round == 4 ? 6 : 4) : 1;
    if (node.CountTeams() >= 3 && node.ChildCount() > 0) {
        for (int c = 0; c < node.ChildCount(); ++c) {
            const std::vector<std::int32_t> teams = Teams(*node.Child(c));
            SetStatus(teams, status);
            AddSeries(day, games, pattern, teams, round);
        }
        return;
    }
    const std::vector<std::int32_t> own = Teams(node);
    const std::vector<std::int32_t> more = extra ? Teams(*extra) : std::vector<std::int32_t>();
    // The extra teams are split around the node's own, so that outside-in pairing keeps the groups
    // apart: own {A, B} and extra {C, D} become C, A, B, D, giving C-D and A-B. An odd last extra
    // team is dropped.
    const std::size_t k = more.size() / 2;
    std::vector<std::int32_t> list(more.begin(), more.begin() + std::ptrdiff_t(k));
    // 5 marks the extra teams; SetSeriesResult looks for it in round 4.
    SetStatus(list, 5);
    SetStatus(own, status);
    list.insert(list.end(), own.begin(), own.end());
    const std::vector<std::int32_t> tail(more.begin() + std::ptrdiff_t(k),
                                         more.begin() + std::ptrdiff_t(2 * k));
    SetStatus(tail, 5);
    list.insert(list.end(), tail.begin(), tail.end());
    AddSeries(day, games, pattern, list, round);
}

// Recounts the series from the box scores on each call, so no tally is kept in between. Only a's
// games of the round are read, which relies on a meeting nobody but b in it. winner and loser may
// be null and are written only when the result is true.
bool SCHEDULE_UpdatePlayoffSeries(std::int32_t a, std::int32_t b, int round, int games,
                                  std::int32_t* winner, std::int32_t* loser) {
    const int needed = games / 2 + 1;
    std::vector<CLeagueGameRecord> list;
    {
        CLeagueGameReader reader;
        reader.ReadTeamGamesOfRound(a, round);
        CLeagueGameRecord g{};
        for (std::int32_t i = 0; reader.GetGame(i, &g); ++i)
            list.push_back(g);
    }
    // By date in 2003; a stable sort keeps equal dates in their order, as
    // the selection sort it stands for does.
    const auto date = [](const CLeagueGameRecord& g) {
        // Game records are scheduled with month and day only, so one fixed year is enough to
        // compare them.
        return DATE_fromymd(nullptr, 2003, g.month, g.day);
    };
    std::stable_sort(
        list.begin(), list.end(),
        [&](const CLeagueGameRecord& x, const CLeagueGameRecord& y) { return date(x) < date(y); });
    int winsA = 0, winsB = 0;
    // Ends as the index of the first game without a box score, which is also the next game to
    // play.
    std::size_t stop = 0;
    {
        CLeagueGameStatReader stats;
        for (; stop < list.size(); ++stop) {
            CLeagueBoxScore box{};
            if (!stats.ReadGameStats(list[stop].game, &box))
                break;
            const CLeagueGameRecord& g = list[stop];
            // A tied score counts for the away team.
            const std::int32_t won = box.home.score > box.away.score ? g.home : g.away;
            winsA += won == a;
            winsB += won == b;
        }
    }
    if (winsA >= needed || winsB >= needed) {
        const std::int32_t w = winsA >= needed ? a : b, l = winsA >= needed ? b : a;
        SetSeriesResult(w, l, round);
        CLeagueScheduleWriter writer;
        // A best of seven won 4-1 stops at index 5, so games 5 and 6 are marked unneeded.
        for (std::size_t i = stop; i < list.size(); ++i) {
            list[i].status = LGAME_UNNEEDED;
            writer.UpdateGame(list[i]);
        }
        if (winner)
            *winner = w;
        if (loser)
            *loser = l;
        return true;
    }
    SetSeriesStatus(a, winsA, needed, round);
    SetSeriesStatus(b, winsB, needed, round);
    // The next game may still be marked as if needed; with the series open it now has to be
    // played.
    if (stop < list.size()) {
        list[stop].status = LGAME_TOPLAY;
        CLeagueScheduleWriter().UpdateGame(list[stop]);
    }
    return false;
}

// Returns 0 while a series is open, 1 when the round is decided and 2 when its single series names
// the champion. The outputs are freed first, so neither may be node itself, and on 0 they stay
// unfilled. Series messages are posted only once the whole round is decided.
int SCHEDULE_AdvanceRound(const CLeagueTeamStructure& node, CLeagueTeamStructure* winners,
                          int games, int round, CLeagueTeamStructure* losers) {
    if (!winners)
        return 0;
    winners->Free();
    if (losers)
        losers->Free();
    struct Series {
        std::int32_t winner, loser;
    };
    // Stops at the first open series; the caller then discards the results gathered so far.
    const auto decide = [&](const std::vector<std::int32_t>& t, std::vector<Series>* out) {
        const std::size_t m = t.size();
        for (std::size_t i = 0; i < m / 2; ++i) {
            Series s{};
            if (!SCHEDULE_UpdatePlayoffSeries(t[i], t[m - 1 - i], round, games, &s.winner,
                                              &s.loser))
                return false;
            out->push_back(s);
        }
        return true;
    };
    const auto fill = [&](CLeagueTeamStructure* target, const std::vector<Series>& series,
                          bool won) {
        std::vector<std::int32_t> teams;
        for (const Series& s : series)
            teams.push_back(won ? s.winner : s.loser);
        target->SetTeams(int(teams.size()), teams.data());
    };
    if (node.ChildCount() == 0) {
        std::vector<Series> series;
        if (!decide(Teams(node), &series))
            return 0;
        winners->SetName(node.Name());
        fill(winners, series, true);
        if (losers) {
            losers->SetName(node.Name());
            fill(losers, series, false);
        }
        for (const Series& s : series)
            PostSeries(s.winner, s.loser, series.size() == 1);
        if (series.size() != 1)
            return 1;
        CLeagueSettingsWriter().SetSetting(kChampionSetting, series[0].winner);
        return 2;
    }
    // With two teams left, each child's list is too short to pair, so the flattened node supplies
    // the final. Two children of eight shrink to 4, 2 and 1 teams each, and then their winners
    // meet here.
    if (node.CountTeams() < 3) {
        const std::vector<std::int32_t> t = Teams(node);
        Series s{};
        if (t.size() < 2 ||
            !SCHEDULE_UpdatePlayoffSeries(t[0], t[1], round, games, &s.winner, &s.loser))
            return 0;
        winners->SetName(node.Name());
        winners->SetTeams(1, &s.winner);
        if (losers) {
            losers->SetName(node.Name());
            losers->SetTeams(1, &s.loser);
        }
        CLeagueSettingsWriter().SetSetting(kChampionSetting, s.winner);
        PostSeries(s.winner, s.loser, true);
        return 2;
    }
    const int children = std::min(node.ChildCount(), 2);
    const std::size_t slots = std::size_t(children);
    std::vector<std::vector<Series>> perChild(slots);
    // Both children must be decided before any output is filled, so a half-finished round never
    // shows up in the trees.
    for (int c = 0; c < children; ++c)
        if (!decide(Teams(*node.Child(c)), &perChild[std::size_t(c)]))
            return 0;
    std::vector<CLeagueTeamStructure> won(slots), lost(slots);
    for (int c = 0; c < children; ++c) {
        // Winners stay under their child's name and position, which keeps the next round inside
        // the same groups.
        won[std::size_t(c)].SetName(node.Child(c)->Name());
        fill(&won[std::size_t(c)], perChild[std::size_t(c)], true);
        lost[std::size_t(c)].SetName(node.Child(c)->Name());
        fill(&lost[std::size_t(c)], perChild[std::size_t(c)], false);
    }
    winners->SetName(node.Name());
    winners->SetChildren(children, won.data());
    if (losers) {
        losers->SetName(node.Name());
        losers->SetChildren(children, lost.data());
    }
    for (const auto& list : perChild)
        for (const Series& s : list)
            PostSeries(s.winner, s.loser, false);
    return 1;
}

// Restores seed order after upsets, since pairing goes by list position. With reference seeds 1 to
// 8 and winners {8, 2, 3, 4}, target becomes {2, 3, 4, 8}, so 2 meets 8. Children are matched by
// index, and surplus ones on either side are left alone.
void SCHEDULE_SortBySeed(const CLeagueTeamStructure& reference, CLeagueTeamStructure* target) {
    if (!target)
        return;
    if (reference.ChildCount() > 0) {
        for (int c = 0; c < std::min(reference.ChildCount(), target->ChildCount()); ++c)
            SCHEDULE_SortBySeed(*reference.Child(c), target->Child(c));
        return;
    }
    // Indexed by team, so only teams 0 to 29 can have a rank; a team listed twice keeps its first
    // position.
    int rank[kMaxTeams];
    std::fill(std::begin(rank), std::end(rank), -1);
    const std::vector<std::int32_t> ref = Teams(reference);
    for (std::size_t i = 0; i < ref.size(); ++i)
        if (ref[i] >= 0 && ref[i] < kMaxTeams && rank[ref[i]] < 0)
            rank[ref[i]] = int(i);
    std::vector<std::int32_t> teams = Teams(*target);
    const auto key = [&](std::int32_t t) { return t >= 0 && t < kMaxTeams ? rank[t] : -1; };
    // Teams missing from the reference have rank -1 and go to the front, in the order they already
    // had.
    std::stable_sort(teams.begin(), teams.end(),
                     [&](std::int32_t x, std::int32_t y) { return key(x) < key(y); });
    for (std::size_t i = 0; i < teams.size(); ++i)
        target->SetTeam(int(i), teams[i]);
}
