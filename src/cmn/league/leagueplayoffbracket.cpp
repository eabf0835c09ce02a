/*
 * Runs a playoff bracket from seeding to the last round and keeps its state in league settings.
 * Both bracket classes work alike: StartPlayoffs fills the first level and schedules its series
 * with a check task, and AdvanceRound asks the league logic how the round stands, then either
 * checks again a day later or stores the winners in the next level and schedules them. Level 0
 * keeps the seeding that later rounds are sorted by, so it must be filled first. Save and Load
 * pack team positions into bytes, four to a setting. The last functions fill a new league's free
 * agents and run computer trades.
 */
#include "cmn/league/leagueplayoffbracket.h"

#include "cmn/db_/dbjob.h"
#include "cmn/league/league.h"
#include "cmn/league/leaguecalendar.h"
#include "cmn/league/leaguecontracts.h"
#include "cmn/league/leaguedefaults.h"
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguelogicapi.h"
#include "cmn/league/leagueplayerinforeader.h"
#include "cmn/league/leaguereaderwritermixin.h"
#include "cmn/league/leaguerosterwriter.h"
#include "cmn/league/leaguerules.h"
#include "cmn/league/leagueseason.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kPlayoffTask = 10;
// First setting key of each level. Levels of 16, 8, 4 and 2 teams at four teams per setting take
// keys 10 to 13, 14 to 15, 16 and 17, so a larger level would overwrite the keys of the next one.
constexpr int kKeysPerLevel[4] = {10, 14, 16, 17};
constexpr int kPerConference[4] = {8, 4, 2, 1};

// A round's series from the day, and the round check (task 10) on that day.
void ScheduleRound(std::uint16_t day, int games, const CLeagueTeamStructure& node, int round) {
    // Zeroed because a game count without a home pattern leaves the flags as they are.
    std::int32_t pattern[7] = {};
    LEAGUE_SeriesHomePattern(pattern, games);
    LEAGUE_Logic().ScheduleGroup(day, games, pattern, node, round, nullptr);
    LEAGUE_ScheduleTask(day, day, kPlayoffTask);
}

void PostDetermined() {
    DB_postjob(LEVENT_PLAYOFFSDETERMINED, nullptr, 0, false);
}

// A missing setting and a stored 0 look the same to callers.
std::int32_t ReadSetting(int key) {
    std::int32_t value = 0;
    if (!CLeagueSettingsReader().GetSetting(key, &value))
        value = 0;
    return value;
}

// A node of the given name holding the teams.
CLeagueTeamStructure Node(const char* name, const std::int32_t* teams, int n) {
    CLeagueTeamStructure node;
    node.SetName(name);
    node.SetTeams(n, teams);
    return node;
}

// Rebuilds level as a two-child node that takes its names from league and its teams, n for each
// child, from the two lists.
void MakePairNode(const CLeagueTeamStructure& league, CLeagueTeamStructure* level,
                  const std::int32_t* first, const std::int32_t* second, int n) {
    const CLeagueTeamStructure* a = league.Child(0);
    const CLeagueTeamStructure* b = league.Child(1);
    const CLeagueTeamStructure children[2] = {Node(a ? a->Name() : "", first, n),
                                              Node(b ? b->Name() : "", second, n)};
    // The league's name is read after level is freed, so the two must be different nodes.
    level->Free();
    level->SetName(league.Name());
    level->SetChildren(2, children);
}

} // namespace

// Keeps the low 8 bits of each position, so only 0 to 255 survive a round trip. Teams 1, 2, 3, 4
// pack to 0x04030201; with fewer than four teams the upper bytes stay zero, and teams past the
// fourth are ignored. The work is unsigned so that a fourth team of 128 or more can be shifted
// into the top byte.
std::int32_t LEAGUE_PackTeams(const std::int32_t* teams, int n) {
    std::uint32_t value = 0;
    for (int i = 0; i < std::min(n, 4); ++i)
        value |= (std::uint32_t(teams[i]) & 0xFFu) << (8 * i);
    return std::int32_t(value);
}

void LEAGUE_UnpackTeams(std::int32_t value, std::int32_t* teams, int n) {
    for (int i = 0; i < std::min(n, 4); ++i)
        teams[i] = std::int32_t((std::uint32_t(value) >> (8 * i)) & 0xFFu);
}

// Each child keeps the leading half of its teams, rounded down and capped at the 30 the local
// array holds: 8 teams give 4, 5 give 2.
void LEAGUE_BuildPlayoffTree(const CLeagueTeamStructure& source, CLeagueTeamStructure* dest) {
    const int n = source.ChildCount();
    CLeagueTeamStructure* children = n > 0 ? new CLeagueTeamStructure[n] : nullptr;
    for (int c = 0; c < n; ++c) {
        const CLeagueTeamStructure* child = source.Child(c);
        const int half = std::clamp(child->CountTeams() / 2, 0, 30);
        std::int32_t teams[30];
        for (int i = 0; i < half; ++i)
            teams[i] = child->GetTeam(i);
        children[c].SetName(child->Name());
        children[c].SetTeams(half, teams);
    }
    // The source may be the destination's own child: build first, then replace.
    CLeagueTeamStructure built;
    built.SetName(source.Name());
    built.SetChildren(n, children);
    delete[] children;
    *dest = built;
}

// Expects two children of equal size, since n, the teams per conference, is half the total. The
// layout must match LEAGUE_LoadBracketLevel, which picks its branch by the same size.
void LEAGUE_SaveBracketLevel(const CLeagueTeamStructure& level, int firstKey) {
    CLeagueSettingsWriter writer;
    const int n = level.CountTeams() / 2;
    const auto team = [&](int child, int i) {
        const CLeagueTeamStructure* c = level.Child(child);
        return c ? c->GetTeam(i) : 0;
    };
    if (n >= 4) {
        int key = firstKey;
        // The key runs on across children. With 8 teams per conference and first key 10, the first
        // conference fills 10 and 11 and the second 12 and 13.
        for (int c = 0; c < level.ChildCount(); ++c)
            for (int first = 0; first < n; first += 4) {
                const std::int32_t four[4] = {team(c, first), team(c, first + 1),
                                              team(c, first + 2), team(c, first + 3)};
                writer.SetSetting(key++, LEAGUE_PackTeams(four, 4));
            }
        return;
    }
    // Both conferences share one setting: the first one's two teams in the low bytes, the second
    // one's two above them.
    if (n >= 2) {
        const std::int32_t four[4] = {team(0, 0), team(0, 1), team(1, 0), team(1, 1)};
        writer.SetSetting(firstKey, LEAGUE_PackTeams(four, 4));
        return;
    }
    const std::int32_t two[2] = {team(0, 0), team(1, 0)};
    writer.SetSetting(firstKey, LEAGUE_PackTeams(two, 2));
}

void LEAGUE_LoadBracketLevel(const CLeagueTeamStructure& league, CLeagueTeamStructure* level,
                             int firstKey, int perConference) {
    // The clamp keeps the count within the two arrays of eight.
    const int c = std::clamp(perConference, 1, 8);
    std::int32_t first[8] = {}, second[8] = {};
    // Below four teams per conference both halves come from one setting: with c = 2, bytes 0 and 1
    // go to the first conference and bytes 2 and 3 to the second.
    if (c < 4) {
        std::int32_t both[4] = {};
        LEAGUE_UnpackTeams(ReadSetting(firstKey), both, 2 * c);
        std::copy(both, both + c, first);
        std::copy(both + c, both + 2 * c, second);
    } else {
        // The second conference starts c / 4 settings after the first: for c = 8 and first key 10
        // that is key 12, for c = 4 and first key 14 it is key 15.
        for (int k = 0; k < c / 4; ++k) {
            LEAGUE_UnpackTeams(ReadSetting(firstKey + k), first + 4 * k, 4);
            LEAGUE_UnpackTeams(ReadSetting(firstKey + c / 4 + k), second + 4 * k, 4);
        }
    }
    MakePairNode(league, level, first, second, c);
}

// A set flag marks a home game. A series of seven runs 1, 1, 0, 0, 1, 0, 1 while the shorter ones
// alternate, and each starts and ends with a set flag. The caller's array needs room for n
// entries.
std::int32_t* LEAGUE_SeriesHomePattern(std::int32_t* flags, int n) {
    static constexpr std::int32_t k1[] = {1}, k3[] = {1, 0, 1}, k5[] = {1, 0, 1, 0, 1},
                                  k7[] = {1, 1, 0, 0, 1, 0, 1};
    const std::int32_t* from = n == 1 ? k1 : n == 3 ? k3 : n == 5 ? k5 : n == 7 ? k7 : nullptr;
    if (from && flags)
        std::copy(from, from + n, flags);
    return flags;
}

// Each level is halved from the one before, so the loop must run upwards: conferences of 8 teams
// give 4, 2 and 1.
CLeaguePlayoffBracket::CLeaguePlayoffBracket() {
    LEAGUE_BuildTeamStructure(LEAGUE_PLAYOFFS, 0, &m_levels[0], nullptr);
    for (int l = 1; l < 4; ++l)
        LEAGUE_BuildPlayoffTree(m_levels[l - 1], &m_levels[l]);
}

CLeagueTeamStructure* CLeaguePlayoffBracket::GetLevel(int level) {
    return level >= 1 && level <= 4 ? &m_levels[level - 1] : nullptr;
}

void CLeaguePlayoffBracket::Save() const {
    for (int l = 0; l < 4; ++l)
        LEAGUE_SaveBracketLevel(m_levels[l], kKeysPerLevel[l]);
}

// The league supplies only the names; the teams come from the settings.
void CLeaguePlayoffBracket::Load(const CLeagueTeamStructure& league) {
    for (int l = 0; l < 4; ++l)
        LEAGUE_LoadBracketLevel(league, &m_levels[l], kKeysPerLevel[l], kPerConference[l]);
}

// Formats 0 to 3 give 1, 3, 5 and 7 games and other values give 0. A missing setting reads as
// format 0, hence one game.
int CLeaguePlayoffBracket::SeriesLength() {
    static constexpr int kGames[] = {1, 3, 5, 7};
    const std::int32_t format = ReadSetting(LEAGUE_SETTING_PLAYOFFFORMAT);
    return format >= 0 && format <= 3 ? kGames[format] : 0;
}

bool CLeaguePlayoffBracket::StartPlayoffs(std::uint16_t day, const CLeagueTeamStructure& seeded) {
    // Four rounds of two conferences: eight teams in each, or the bracket's
    // settings and levels would name teams that are not there.
    if (seeded.ChildCount() != 2 || seeded.Child(0)->CountTeams() < 8 ||
        seeded.Child(1)->CountTeams() < 8) {
        LEAGUE_SetError("CLeaguePlayoffBracket::StartPlayoffs - the playoffs need two conferences "
                        "of eight teams");
        return false;
    }
    // Later rounds sort their winners by this level, so it must keep the seeding until the
    // playoffs end.
    m_levels[0] = seeded;
    ScheduleRound(std::uint16_t(day + 1), SeriesLength(), seeded, 1);
    PostDetermined();
    return true;
}

// True when the next round was scheduled or the logic answers 2; false for a round still open, a
// bad round number or another answer.
bool CLeaguePlayoffBracket::AdvanceRound(std::uint16_t day, int round) {
    if (round < 1 || round > 4)
        return false;
    const int n = SeriesLength();
    CLeagueTeamStructure winners;
    switch (LEAGUE_Logic().AdvanceRound(m_levels[round - 1], &winners, n, round, nullptr)) {
    // The round is not decided yet, so the same check is set for the next day.
    case 0:
        LEAGUE_ScheduleTask(std::uint16_t(day + 1), std::uint16_t(day + 1), kPlayoffTask);
        return false;
    case 1: {
        // Round 4 has no next level, and m_levels[4] would lie outside the array.
        if (round == 4)
            return false;
        LEAGUE_Logic().SortBySeed(m_levels[0], &winners);
        // Rounds count from 1 and the array from 0, so index round is the level of the following
        // round.
        m_levels[round] = winners;
        ScheduleRound(std::uint16_t(day + 2), n, m_levels[round], round + 1);
        return true;
    }
    case 2:
        m_result = 0;
        return true;
    default:
        return false;
    }
}

bool CLeaguePlayoffBracket::UpdateSeries(int round, std::int32_t a, std::int32_t b) {
    return LEAGUE_Logic().UpdatePlayoffSeries(a, b, round, SeriesLength(), nullptr, nullptr);
}

// Rounds 1 to 4 give 6 to 9, and 0 means no such round.
int CLeaguePlayoffBracket::GetRoundGameValue(int round) {
    return round >= 1 && round <= 4 ? 5 + round : 0;
}

// Fills the levels with positions counted from 0 until real teams are seeded or loaded: 8, 4 and 2
// teams from 8 >> l.
CEuroPlayoffBracket::CEuroPlayoffBracket(const char* name) {
    static constexpr std::int32_t kPositions[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int l = 0; l < 3; ++l) {
        m_levels[l].SetName(name);
        m_levels[l].SetTeams(8 >> l, kPositions);
    }
}

CLeagueTeamStructure* CEuroPlayoffBracket::GetLevel(int level) {
    return level >= 1 && level <= 3 ? &m_levels[level - 1] : nullptr;
}

// Uses the first keys of the larger bracket's levels, so saving either kind overwrites settings of
// the other. This bracket has no conferences: 8 teams fill keys 10 and 11, 4 fill key 14 and 2 the
// low half of key 16.
void CEuroPlayoffBracket::Save() const {
    CLeagueSettingsWriter writer;
    const auto pack = [](const CLeagueTeamStructure& node, int first, int n) {
        std::int32_t four[4] = {};
        for (int i = 0; i < n; ++i)
            four[i] = node.GetTeam(first + i);
        return LEAGUE_PackTeams(four, 4);
    };
    writer.SetSetting(10, pack(m_levels[0], 0, 4));
    writer.SetSetting(11, pack(m_levels[0], 4, 4));
    writer.SetSetting(14, pack(m_levels[1], 0, 4));
    writer.SetSetting(16, pack(m_levels[2], 0, 2));
}

void CEuroPlayoffBracket::Load() {
    std::int32_t teams[8] = {};
    LEAGUE_UnpackTeams(ReadSetting(10), teams, 4);
    LEAGUE_UnpackTeams(ReadSetting(11), teams + 4, 4);
    std::int32_t second[4] = {}, final[4] = {};
    LEAGUE_UnpackTeams(ReadSetting(14), second, 4);
    LEAGUE_UnpackTeams(ReadSetting(16), final, 2);
    const std::int32_t* lists[3] = {teams, second, final};
    // The name is held in a separate node because level 0 is freed before its name is set again.
    // The other levels take the same name.
    CLeagueTeamStructure name;
    name.SetName(m_levels[0].Name());
    for (int l = 0; l < 3; ++l) {
        m_levels[l].Free();
        m_levels[l].SetName(name.Name());
        m_levels[l].SetTeams(8 >> l, lists[l]);
    }
}

bool CEuroPlayoffBracket::StartPlayoffs(std::uint16_t day, std::int32_t year,
                                        const CLeagueTeamStructure& league) {
    CLeagueTeamStructure seeded;
    LEAGUE_Logic().SeedFromStandings(year, 0, league, &seeded, 8);
    // Checked before the bracket is touched, so a failed start leaves the levels as they were.
    if (seeded.CountTeams() < 8) {
        LEAGUE_SetError("CEuroPlayoffBracket::StartPlayoffs - the playoffs need eight teams");
        return false;
    }
    std::int32_t teams[8];
    for (int i = 0; i < 8; ++i)
        teams[i] = seeded.GetTeam(i);
    CLeagueTeamStructure name;
    name.SetName(m_levels[0].Name());
    m_levels[0].Free();
    m_levels[0].SetName(name.Name());
    m_levels[0].SetTeams(8, teams);
    // Play opens at round 2, which is level index 0, so the rounds end at 4 as in the larger
    // bracket.
    ScheduleRound(std::uint16_t(day + 1), m_lengths[0], m_levels[0], 2);
    PostDetermined();
    return true;
}

bool CEuroPlayoffBracket::AdvanceRound(std::uint16_t day, int round) {
    // Rounds 2, 3 and 4 map to levels 0, 1 and 2; other numbers fall back to level 0.
    const int k = round == 3 ? 1 : round == 4 ? 2 : 0;
    CLeagueTeamStructure winners;
    switch (LEAGUE_Logic().AdvanceRound(m_levels[k], &winners, m_lengths[k], round, nullptr)) {
    case 0:
        LEAGUE_ScheduleTask(std::uint16_t(day + 1), std::uint16_t(day + 1), kPlayoffTask);
        return false;
    case 1: {
        // The last level has no successor to store winners in.
        if (k + 1 >= 3)
            return false;
        LEAGUE_Logic().SortBySeed(m_levels[0], &winners);
        m_levels[k + 1] = winners;
        ScheduleRound(std::uint16_t(day + 2), m_lengths[k + 1], m_levels[k + 1], round + 1);
        return true;
    }
    case 2:
        m_result = 0;
        return true;
    default:
        return false;
    }
}

bool CEuroPlayoffBracket::UpdateSeries(int round, std::int32_t a, std::int32_t b) {
    return LEAGUE_Logic().UpdatePlayoffSeries(a, b, round, SeriesLength(round), nullptr, nullptr);
}

// The index counts levels from 0, not rounds: index 0 is round 2. Other indexes are ignored. Use
// 1, 3, 5 or 7 games, the lengths that have a home pattern.
void CEuroPlayoffBracket::SetSeriesLength(int index, int games) {
    if (index >= 0 && index < 3)
        m_lengths[index] = games;
}

int CEuroPlayoffBracket::SeriesLength(int round) const {
    return m_lengths[round == 3 ? 1 : round == 4 ? 2 : 0];
}

int CEuroPlayoffBracket::GetRoundGameValue(int round) {
    return round >= 2 && round <= 4 ? 5 + round : 0;
}

CLeagueSeasonCommon::CLeagueSeasonCommon() : m_structure(new CLeagueTeamStructure) {
    LEAGUE_BuildTeamStructure(LEAGUE_SEASON, 0, m_structure.get(), nullptr);
}

void CLeagueSeasonCommon::SetStructure(const CLeagueTeamStructure& node) {
    // The clone is made before the old structure is released, so passing the current structure
    // works. An empty node replaces a null clone, which keeps Structure() from returning null.
    m_structure.reset(node.Clone());
    if (!m_structure)
        m_structure.reset(new CLeagueTeamStructure);
}

void LEAGUE_FillFreeAgentsFromStockList(bool createdOnly, bool withContracts) {
    CLeagueFreeAgentsReader list;
    list.ReadStockFreeAgents();
    CLeaguePlayerWriter players;
    CLeagueFreeAgentWriter agents;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        CLeaguePlayerRecord player{};
        list.GetPlayer(i, &player);
        if (createdOnly && player.sourceTable == 0)
            continue;
        // The contract goes into the record before the copy, so the league's copy is made from a
        // record that has it.
        if (withContracts)
            CLeagueSeason::AssignContract(&player, false);
        // Only a player that was copied is listed, so the free agents do not name one missing from
        // the league.
        if (players.CopyPlayer(&player))
            agents.Add(player.playerIndex);
    }
}

void LEAGUE_BuildFreeAgentPool(bool withContracts) {
    std::vector<std::int32_t> pool(static_cast<std::size_t>(LEAGUE_PLAYERIDCACHESIZE));
    // The vector starts at full size as the buffer for the draft pool, then shrinks to the
    // returned count. The clamp stops a negative count from turning into a huge size.
    pool.resize(std::size_t(
        std::clamp(LEAGUE_Logic().FantasyDraftPool(pool.data(), LEAGUE_PLAYERIDCACHESIZE), 0,
                   LEAGUE_PLAYERIDCACHESIZE)));
    // Created players, those with a source table of 1 or more, are appended after the draft's
    // leftovers.
    for (std::int32_t index = 0; index < LEAGUE_PLAYERIDCACHESIZE; ++index)
        if (LEAGUE_GetGlobalPlayerSource(index).sourceTable >= 1)
            pool.push_back(index);
    CLeaguePlayerInfoReader reader;
    CLeaguePlayerWriter players;
    CLeagueFreeAgentWriter agents;
    for (const std::int32_t index : pool) {
        CLeaguePlayerRecord player{};
        // An index whose player cannot be read is skipped.
        if (!reader.ReadGlobalPlayer(index, &player))
            continue;
        if (withContracts)
            CLeagueSeason::AssignContract(&player, false);
        if (players.CopyPlayer(&player))
            agents.Add(player.playerIndex);
    }
}

void LEAGUE_RunCpuGMMoves() {
    LEAGUE_RunCpuTrades();
}

void LEAGUE_RunCpuTrades() {
    // A league without this setting reads 0 and makes no trades.
    if (ReadSetting(LEAGUE_SETTING_CPUTRADING) != 0)
        LEAGUE_Logic().TryCpuTrade();
}
