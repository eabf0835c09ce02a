/*
 * Decides which players end their careers after a season and deletes them with their statistics.
 * Prepare loads a roster for each team of the open season and lists its candidates, so all teams
 * are judged before Run removes anyone. Run then empties those lists team by team, rebuilds the
 * lines of teams that lost players, and goes through the free agents, who are judged and deleted
 * in one pass. Run depends on the year and blocks that Prepare sets; Release frees the blocks and
 * their rosters.
 */
#include "cmn/leaguelogic/retire.h"

#include "cmn/league/holder.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leagueresultwriters.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"
#include "cmn/league/leaguestatsreader.h"
#include "cmn/league/playermodifiereffect.h"
#include "cmn/leaguelogic/linebuilder.h"
#include "cmn/leaguelogic/roster.h"
#include "lib/platform/math/random.h"

#include <algorithm>
#include <new>

namespace {

// The percentage of staying, by age index 0..23.
constexpr int kStay[24] = {95, 95, 95, 95, 90, 90, 90, 90, 85, 85, 85, 85,
                           80, 80, 80, 75, 65, 60, 55, 50, 40, 30, 20, 10};

int AgeIndex(int year, int birthYear) {
    return std::max(0, year - birthYear - 19);
}

// Regular-season games of the player in the year.
int GamesPlayed(std::int32_t player, std::int32_t year, bool goalie) {
    CLeaguePlayerStats s{};
    s.Clear();
    CLeagueStatsReader reader;
    reader.ReadPlayerStats(player, year, &s, goalie ? 0 : 1, 0);
    return s.games;
}

// Statistics, then the league player, each under its own writer.
void DeleteLeaguePlayer(std::int32_t player) {
    {
        CLeagueStatsWriter stats;
        stats.DeletePlayerStats(player);
    }
    CLeaguePlayerWriter players;
    players.DeletePlayer(player);
}

} // namespace

// The chance to retire is what kStay leaves, plus 20 points for a created player: v = 15 gives 25
// percent, or 45 if created. From v = 22 a created player always retires, since the sum reaches
// 100.
bool RETIRE_Draw(int v, bool created) {
    const int r = RAND_Next() % 100;
    return r < (100 - kStay[std::clamp(v, 0, 23)]) + (created ? 20 : 0);
}

// Orders used entries before empty ones, then the higher decision value, then the older player. A
// negative position marks an empty entry.
int RETIRE_CompareCandidates(const RetireCandidate& a, const RetireCandidate& b) {
    if (a.position < 0 || b.position < 0)
        return (a.position < 0) - (b.position < 0);
    if (a.position == b.position)
        return 0;
    if (a.decision != b.decision)
        return a.decision > b.decision ? -1 : 1;
    if (a.age != b.age)
        return a.age > b.age ? -1 : 1;
    return 0;
}

CRetire::~CRetire() {
    Release();
}

void CRetire::Prepare() {
    if (!m_blocks)
        m_blocks = new (std::nothrow) RetireBlock[RETIRE_BLOCKS];
    if (!m_blocks)
        return;
    // Deletes the rosters of an earlier Prepare before the blocks are overwritten, as the
    // assignment would lose the only pointers to them.
    for (int i = 0; i < RETIRE_BLOCKS; ++i) {
        delete m_blocks[i].roster;
        m_blocks[i] = RetireBlock{};
    }
    m_year = CLeagueSettingsReader().GetSeasonYear();
    m_seasonLength = 0;
    // A season length of 0 turns off the little-play test in Decide and keeps it from dividing by
    // zero.
    if (!CLeagueSettingsReader().GetSetting(LEAGUE_SETTING_GAMESPERTEAM, &m_seasonLength))
        m_seasonLength = 0;
    CLeagueHolder* holder = LEAGUE_GetHolder();
    CLeagueSeason* season = holder ? holder->GetSeason() : nullptr;
    if (!season)
        return;
    const LeagueTeamList& teams = season->Teams();
    const int n = std::clamp(teams.count, 0, RETIRE_BLOCKS);
    for (int k = 0; k < n; ++k) {
        RetireBlock& b = m_blocks[k];
        b.team = teams.teams[k];
        b.roster = new (std::nothrow) CRoster(b.team);
        EvaluateTeam(&b, teams.cpu[k] == 0);
    }
}

void CRetire::EvaluateTeam(RetireBlock* b, bool user) {
    if (!b || !b->roster || b->team < 0 || b->team >= 30)
        return;
    CRoster& r = *b->roster;
    // Only the surplus may retire: 4 goalies and 25 dressed skaters allow 1 goalie and 3 skaters.
    // A team with no surplus is skipped without a draw.
    std::int32_t goalies = std::max(0, r.CountGoalies() - 3);
    std::int32_t skaters = std::max(0, r.CountDressedSkaters() - 22);
    if ((goalies == 0 && skaters == 0) || r.GetPlayerCount() == 0)
        return;
    for (int i = 0; i < r.GetPlayerCount() && b->count < RETIRE_ENTRIES; ++i)
        Decide(i, b, &goalies, &skaters, user);
}

// Lists the player if he retires and takes one from the allowance of his kind. The allowance goes
// in roster order, so once it is used up later players stay, however old. The caller must make
// sure that an entry is free.
int CRetire::Decide(int i, RetireBlock* b, std::int32_t* goalieAllowance,
                    std::int32_t* skaterAllowance, bool user) {
    CLeaguePlayerRecord p{};
    b->roster->GetPlayer(i, &p, 0);
    const int v = AgeIndex(m_year, p.birthYear);
    const bool young = v <= 2;
    const bool old = v >= (user ? 17 : 15);
    const bool goalie = p.position == PLAYER_GOALIE;
    const bool created = p.sourceTable == 1;
    std::int32_t* allowance = goalie ? goalieAllowance : skaterAllowance;
    if (*allowance <= 0)
        return RETIRE_STAYS;
    int decision = RETIRE_STAYS;
    // From v = 24 no draw is needed. Below that, the age draw starts at 17 on a user's team and at
    // 15 on a CPU team.
    if (v >= 24)
        decision = RETIRE_TOOOLD;
    else if (old && RETIRE_Draw(v, created))
        decision = RETIRE_DRAW;
    // CPU teams only. Of 82 games, a skater with 17 counts as little used (1700 / 82 = 20) and one
    // with 18 does not (21). A created player then retires at once; another gets a draw, which is
    // his second if he already passed the age draw.
    if (decision == RETIRE_STAYS && !user && !young) {
        const int games = GamesPlayed(p.playerIndex, m_year, goalie);
        const bool little =
            m_seasonLength > 0 && games * 100 / m_seasonLength <= (goalie ? 10 : 20);
        if (little && (created || RETIRE_Draw(v, false)))
            decision = RETIRE_LITTLEPLAY;
    }
    if (decision == RETIRE_STAYS)
        return decision;
    --*allowance;
    b->entries[b->count++] = {i, p.playerIndex, decision, v};
    return decision;
}

void CRetire::RetireTeam(RetireBlock* b) {
    if (!b->roster)
        return;
    // The sort covers the unused entries too; their negative positions put them last, so the first
    // count entries are still the real ones. It sets the order of removal, not who retires.
    std::stable_sort(std::begin(b->entries), std::end(b->entries),
                     [](const RetireCandidate& x, const RetireCandidate& y) {
                         return RETIRE_CompareCandidates(x, y) < 0;
                     });
    int left = 0;
    for (int k = 0; k < b->count && k < RETIRE_ENTRIES; ++k) {
        const RetireCandidate& c = b->entries[k];
        if (c.position < 0)
            continue;
        // Looked up again by player index, because earlier removals can make the position noted in
        // Prepare stale.
        const int at = b->roster->FindPlayer(c.player);
        if (at >= 0 && !b->roster->ReleasePlayer(at))
            b->roster->RemovePlayer(at); // no roster row may name a deleted player
        DeleteLeaguePlayer(c.player);
        ++left;
    }
    if (left == 0)
        return;
    // Reached only when somebody left. The old lines are cleared before the automatic fill so that
    // they do not go on naming deleted players.
    b->roster->Refresh();
    CLineBuilder builder;
    builder.Init(b->team);
    builder.ClearLines(true);
    builder.AutoFillLines();
    builder.Release();
}

void CRetire::RetireFreeAgents() {
    CLeagueFreeAgentsReader reader;
    reader.ReadAll();
    // The loop relies on Count and GetPlayer keeping their numbering while the writer below
    // removes players; if they shifted, some would be skipped.
    for (int i = 0; i < reader.Count(); ++i) {
        CLeaguePlayerRecord p{};
        reader.GetPlayer(i, &p);
        const int v = AgeIndex(m_year, p.birthYear);
        const bool created = p.sourceTable == 1;
        const bool goalie = p.position == PLAYER_GOALIE;
        // Unlike on a roster, the age draw applies at every age and no allowance limits it.
        bool retires =
            v >= 21 || RETIRE_Draw(v, created) || (!goalie && p.ratings[LRAT_INJURYTYPE] > 6);
        if (!retires) {
            const int games = GamesPlayed(p.playerIndex, m_year, goalie);
            // A created player needs 40 games to stay. Another who played none faces a second
            // draw: at v = 5 two chances of 10 percent make 19 in all.
            retires = created ? games < 40 : games == 0 && RETIRE_Draw(v, false);
        }
        if (!retires)
            continue;
        {
            // Taken out of the free agents before the player is deleted, so no entry there names a
            // missing player; the block ends this writer before the next ones open.
            CLeagueFreeAgentWriter writer;
            writer.Remove(p.playerIndex);
        }
        DeleteLeaguePlayer(p.playerIndex);
    }
}

// Without blocks nothing runs, not even the free agents, whose ages need the year from Prepare.
void CRetire::Run() {
    if (!m_blocks)
        return;
    for (int i = 0; i < RETIRE_BLOCKS; ++i)
        if (m_blocks[i].team >= 0)
            RetireTeam(&m_blocks[i]);
    RetireFreeAgents();
}

// May be called twice: the pointer is cleared, so the destructor's call after an explicit Release
// does nothing.
void CRetire::Release() {
    if (!m_blocks)
        return;
    for (int i = 0; i < RETIRE_BLOCKS; ++i)
        delete m_blocks[i].roster;
    delete[] m_blocks;
    m_blocks = nullptr;
}

void RETIRE_RunRetirements() {
    CRetire retire;
    retire.Prepare();
    retire.Run();
    retire.Release();
}
