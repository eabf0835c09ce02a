// The tournament: a round robin in two pools, then the knockout of the best
// four of each pool, one game a round.
#include "cmn/db_/dbjob.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecreatesettings.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leaguegamereader.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestandings.h"
#include "lib/platform/core/calendar.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxPoolGames = 672;
// Indexed by level - 1, as is kPerPool: level 2 uses key 14 and the count 2.
constexpr int kBracketKeys[4] = {10, 14, 16, 17}; // levels 1..4
constexpr int kPerPool[4] = {4, 2, 1, 1};
const std::int32_t kSingleGame[1] = {1};

// A setting that cannot be read counts as 0, so AfterLoad carries on with 0 in its place.
std::int32_t Setting(int key) {
    std::int32_t value = 0;
    if (!CLeagueSettingsReader().GetSetting(key, &value))
        value = 0;
    return value;
}

} // namespace

LeagueTournament::LeagueTournament(int type, int imageNumber) : CLeagueSeason(type, imageNumber) {
    LEAGUE_SetPointValues(2, 0, 2, 1);
    // Gives the levels a 16-team form to start with. AfterLoad rebuilds them for the saved team
    // count, while ApplyCreateSettings replaces level 0 alone.
    BuildLevels(16);
}

// Level 0 is the pool stage and level 1 a copy of it; levels 2 to 4 are each built from the one
// before, so the order must run upward.
void LeagueTournament::BuildLevels(int count) {
    LEAGUE_BuildTeamStructure(LEAGUE_TOURNAMENT, count, &m_levels[0], nullptr);
    m_levels[1] = m_levels[0];
    for (int l = 2; l <= 4; ++l)
        LEAGUE_BuildPlayoffTree(m_levels[l - 1], &m_levels[l]);
}

// The first knockout level: 4 teams start in the semi-finals at level 3, and 8 or 16 teams one
// level earlier. 0 stands for a size without a knockout.
int LeagueTournament::StartLevel() {
    const int n = Teams().count;
    return n == 4 ? 3 : n == 8 || n == 16 ? 2 : 0;
}

CLeagueTeamStructure* LeagueTournament::GetStructureNode(int level) {
    if (level < 0 || level > 4)
        return nullptr;
    // Hides levels the tournament skips: with 4 teams, levels 1 and 2 give null while 0, 3 and 4
    // are available.
    if (level != 0 && level < StartLevel())
        return nullptr;
    return &m_levels[level];
}

void LeagueTournament::GetGameSetup(int game, LeagueGameSetup* out) {
    // The base class fills the setup first, so that the value below is not overwritten. Rounds 0
    // to 4 give 5 to 9.
    CLeagueSeason::GetGameSetup(game, out);
    if (out && PlayoffRound() >= 0 && PlayoffRound() <= 4)
        out->gameValue3 = 5 + PlayoffRound();
}

bool LeagueTournament::BeforeSave() {
    // Level 0 is not saved here; AfterLoad builds it again from the team count.
    for (int l = 4; l >= 1; --l)
        LEAGUE_SaveBracketLevel(m_levels[l], kBracketKeys[l - 1]);
    return true;
}

bool LeagueTournament::AfterLoad() {
    LEAGUE_SetPointValues(2, Setting(LEAGUE_SETTING_OTLOSSPOINTS), 2, 1);
    // Must come before the loop, which passes the rebuilt level 0 along with each bracket level it
    // loads.
    BuildLevels(Setting(LEAGUE_SETTING_TEAMCOUNT));
    for (int l = 4; l >= 1; --l)
        LEAGUE_LoadBracketLevel(m_levels[0], &m_levels[l], kBracketKeys[l - 1], kPerPool[l - 1]);
    return true;
}

bool LeagueTournament::ApplyCreateSettings(const CLeagueCreateSettings* settings) {
    std::uint16_t day = 0;
    // The schedule is made first because it yields the day of the last pool game, the day on which
    // task 8 is set to start the knockout.
    GenerateSchedule(settings, &day);
    if (settings->structure.CountTeams() > 0)
        m_levels[0] = settings->structure;
    else
        LEAGUE_BuildTeamStructure(LEAGUE_TOURNAMENT, Teams().count, &m_levels[0], nullptr);
    return LEAGUE_ScheduleTask(day, day, 8);
}

// Works in two stages: it lists the pairings of each pool, then deals them out over match days,
// taking the first game in the list whose teams are both free.
void LeagueTournament::GenerateSchedule(const CLeagueCreateSettings* settings,
                                        std::uint16_t* lastDay) {
    struct Game {
        std::int32_t home, away;
        bool done;
    };
    std::vector<Game> games;
    const CLeagueTeamStructure& structure = settings->structure;
    const int cycles = std::max(settings->options[LOPT_ROUNDROBINLENGTH], 0);
    for (int c = 0; c < cycles; ++c)
        for (int p = 0; p < structure.ChildCount(); ++p) {
            const CLeagueTeamStructure* pool = structure.Child(p);
            const int m = pool->CountTeams();
            if (m <= 0)
                continue;
            // A random starting team varies the order from cycle to cycle. The skip of empty pools
            // above also keeps this from dividing by zero.
            const int r = RAND_Next() % m;
            for (int j = 0; j < m; ++j) {
                const int d = m - 1 - j;
                const int e = (j + r) % m;
                // Pairs a team with those after it in the rotated order, so two teams meet once a
                // cycle: a pool of 4 gives 3 + 2 + 1 = 6 games.
                for (int k = 1; k <= d; ++k) {
                    const int g = (e + k) % m;
                    // The break leaves the inner loop alone, but the outer loops meet the same
                    // test again, so the list stops at 672 games.
                    if (int(games.size()) >= kMaxPoolGames)
                        break;
                    // The first of the pair is at home on even steps.
                    const bool eHome = ((e + k) + c - e + 1) % 2 == 0;
                    // e cancels out of the test above, leaving k + c + 1: in cycle 0, e is at home
                    // for k = 1 and away for k = 2, and cycle 1 reverses this for the same k.
                    const std::int32_t te = pool->GetTeam(e), tg = pool->GetTeam(g);
                    games.push_back({eHome ? te : tg, eHome ? tg : te, false});
                }
            }
        }
    std::uint16_t day = 0;
    DATE_fromymd(&day, 2003, 9, 8);
    // A team plays at most once a match day, so 8 teams give up to 4 games. The minimum of 1 lets
    // onDay reach the limit with fewer than two teams.
    const int perDay = std::max(structure.CountTeams() / 2, 1);
    std::vector<bool> busy(30, false);
    CLeagueScheduleWriter writer;
    std::size_t left = games.size();
    int onDay = 0;
    // Moves on two days, which leaves a day without games between match days.
    const auto nextDay = [&] {
        day = std::uint16_t(day + 2);
        std::fill(busy.begin(), busy.end(), false);
        onDay = 0;
    };
    // A position outside 0 to 29 counts as free, which keeps it from indexing past busy.
    const auto free = [&](std::int32_t t) { return t < 0 || t >= 30 || !busy[std::size_t(t)]; };
    // Ends because a new match day frees the teams, so the first remaining game then fits. A scan
    // that fills part of a day is followed by one that places nothing and moves the day on.
    while (left > 0) {
        bool placed = false;
        for (Game& g : games) {
            if (g.done || !free(g.home) || !free(g.away))
                continue;
            CLeagueGameRecord row{};
            DATE_toymd(day, nullptr, &row.month, &row.day, nullptr);
            row.home = g.home;
            row.away = g.away;
            writer.InsertGame(row);
            // Marked instead of erased, since erasing would invalidate the running loop over
            // games.
            g.done = true;
            --left;
            placed = true;
            for (std::int32_t t : {g.home, g.away})
                if (t >= 0 && t < 30)
                    busy[std::size_t(t)] = true;
            if (++onDay == perDay) {
                if (left > 0)
                    nextDay();
                // Leaves the scan so that the new day starts from the top of the list, where games
                // passed over earlier come first.
                break;
            }
        }
        // No remaining game fits the match day: it closes early.
        if (!placed && left > 0)
            nextDay();
    }
    // The day of the last games (a match day moves on only while games are left).
    *lastDay = day;
}

// Task 8 comes from ApplyCreateSettings and task 10 from the knockout steps, which post it again
// for the next day. Other types, such as the 14 posted by OnNewYear, go to the base class.
bool LeagueTournament::RunCalendarTask(int type) {
    switch (type) {
    case 8:
        StartKnockout();
        return true;
    case 10:
        OnKnockoutRound();
        return true;
    default:
        return CLeagueSeason::RunCalendarTask(type);
    }
}

void LeagueTournament::OnNewYear(std::int32_t, CJobList*) {
    SetPhase(1);
    SetPlayoffRound(0);
    LEAGUE_ScheduleTask(m_currentDay, m_endDay, 14);
}

void LeagueTournament::StartKnockout() {
    const int s = StartLevel();
    // Set before the size test, so a tournament without a knockout rests at round 0, where
    // OnKnockoutRound and OnPlayoffGameRecorded do nothing.
    SetPlayoffRound(s);
    SetPhase(3);
    if (s == 0)
        return; // a tournament of another size has no knockout
    m_levels[s] = m_levels[0];
    CLeagueTeamStructure seeded;
    LEAGUE_Logic().SeedFromStandings(2003, 1, m_levels[0], &seeded, 4);
    const CLeagueTeamStructure* a = seeded.Child(0);
    const CLeagueTeamStructure* b = seeded.Child(1);
    if (!a || !b)
        return;
    // Skips a seed the pool does not have, so small pools simply give shorter lists.
    const auto pick = [](const CLeagueTeamStructure* pool, int i, std::vector<std::int32_t>* out) {
        if (i < pool->CountTeams())
            out->push_back(pool->GetTeam(i));
    };
    std::vector<std::int32_t> first, second;
    // Crosses the pools: the first group takes seeds 1 and 2 of a with 3 and 4 of b, and the
    // second group the reverse. With two teams a pool, the last two picks add nothing.
    pick(a, 0, &first), pick(a, 1, &first), pick(b, 2, &first), pick(b, 3, &first);
    pick(b, 0, &second), pick(b, 1, &second), pick(a, 2, &second), pick(a, 3, &second);
    CLeagueTeamStructure pools[2];
    pools[0].SetName("POOL_A");
    pools[0].SetTeams(int(first.size()), first.data());
    pools[1].SetName("POOL_B");
    pools[1].SetTeams(int(second.size()), second.data());
    // Clears what was copied from level 0 above; SetChildren replaces the children but would leave
    // a node's own teams in place.
    m_levels[s].Free();
    m_levels[s].SetName(m_levels[0].Name());
    m_levels[s].SetChildren(2, pools);
    const std::uint16_t next = std::uint16_t(m_currentDay + 1);
    LEAGUE_Logic().ScheduleGroup(next, 1, kSingleGame, m_levels[s], s, nullptr);
    // Task 10 falls on the day of the games, and OnKnockoutRound then decides how to go on.
    LEAGUE_ScheduleTask(next, next, 10);
    DB_postjob(LEVENT_PLAYOFFSDETERMINED, nullptr, 0, false);
}

void LeagueTournament::OnKnockoutRound() {
    const int round = PlayoffRound();
    // Round 0 means no knockout is running, and 4 is the last level.
    if (round < 1 || round > 4)
        return;
    const std::uint16_t next = std::uint16_t(m_currentDay + 1);
    CLeagueTeamStructure advancing, second;
    switch (LEAGUE_Logic().AdvanceRound(m_levels[round], &advancing, 1, round, &second)) {
    case 0:
        // The round stays as it is and the check is repeated a day later.
        LEAGUE_ScheduleTask(next, next, 10);
        return;
    case 1: {
        if (round == 4)
            return;
        SetPlayoffRound(round + 1);
        // Stored before scheduling, because ScheduleGroup below takes its pairings from this
        // level.
        m_levels[round + 1] = advancing;
        // After the semi-finals their losers play for third place.
        LEAGUE_Logic().ScheduleGroup(next, 1, kSingleGame, m_levels[round + 1], round + 1,
                                     round == 3 ? &second : nullptr);
        LEAGUE_ScheduleTask(next, next, 10);
        return;
    }
    case 2: {
        // The first team of advancing is the winner. No further task is posted, which ends the
        // daily chain.
        const std::int32_t winner = advancing.GetTeam(0);
        DB_postjob(LEVENT_PLAYOFFSWIN, &winner, sizeof winner, false);
        SetPhase(7);
        return;
    }
    default:
        return;
    }
}

void LeagueTournament::OnPlayoffGameRecorded(CGameExecutor* executor) {
    // Pool games are played at round 0 and must not touch a knockout series.
    if (PlayoffRound() > 0)
        LEAGUE_Logic().UpdatePlayoffSeries(executor->GetTeamValue(0, 0),
                                           executor->GetTeamValue(1, 0), PlayoffRound(), 1, nullptr,
                                           nullptr);
}
