/*
 * Carries a finished game between a live executor and a flat summary. FillFromExecutor copies the
 * set-up values and results out of an executor; the CStoredGameResult constructor writes the
 * set-up values back into a block of its own and keeps the summary for the result questions. Both
 * directions use the same numbering, 20 slots a side with side 1 starting at 20, and the same stat
 * codes, so a change to one must be matched in the other.
 */
#include "cmn/league/storedgameresult.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/league/leaguegameresult.h"

#include <cstring>

namespace {

constexpr int kGoaliePosition = 5;
constexpr int kGoalieEndurance = 18; // set-up rating layout 0

bool ValidSide(int side) {
    return side == 0 || side == 1;
}

} // namespace

// Zeroing the raw bytes works only while the summary stays plain data without owning members. The
// game index ends as -1, so a cleared summary differs from one of game 0.
void CLeagueGameSummary::Clear() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    game = -1;
}

// Call Clear first: each slot gets only its goalie or its skater fields, depending on position,
// and the other set keeps whatever it held before.
void CLeagueGameSummary::FillFromExecutor(const CGameExecutor& e, std::int32_t recordDay,
                                          std::int32_t pendingBits) {
    level = std::int16_t(e.GetOption(0));
    game = e.GetMatchValue(0);
    gameValue3 = std::int16_t(e.GetMatchValue(3));
    day = recordDay;
    overtime = std::int16_t(LEAGUE_GetResultValue(e, 3));
    shootout = std::int16_t(LEAGUE_GetResultValue(e, 4));
    for (int i = 0; i < 3; ++i)
        stars[i] = std::int16_t(LEAGUE_GetResultValue(e, i));
    for (int t = 0; t < 2; ++t) {
        const std::int32_t index = e.GetTeamValue(t, 0);
        team[t] = std::int16_t(index);
        // Bit n of pendingBits belongs to team index n: bits 0b100 mark team 2. The range test
        // comes first because shifting by a negative count or by 32 and more is undefined; such
        // teams get 0.
        pending[t] = index >= 0 && index < 32 && (pendingBits >> index & 1) ? 1 : 0;
        for (int c = 0; c < 26; ++c)
            teamResult[c][t] = std::int16_t(LEAGUE_GetTeamStat(e, t, c));
        for (int p = 0; p < 20; ++p) {
            const int slot = 20 * t + p;
            playerInfo0[slot] = std::int16_t(e.GetPlayerValue(t, 0, p));
            playerPosition[slot] = std::int16_t(e.GetPlayerValue(t, 1, p));
            playerInfo12[slot] = std::int16_t(e.GetPlayerValue(t, 12, p));
            if (playerPosition[slot] == kGoaliePosition) {
                for (int c = 0; c < 7; ++c)
                    goalieResult[c][slot] = std::int16_t(LEAGUE_GetGoalieStat(e, t, p, c));
                goalieEndurance[slot] = std::int16_t(e.GetPlayerRating(0, t, kGoalieEndurance, p));
            } else {
                // Time has a field of its own and is not narrowed to 16 bits like the others, so
                // codes 1..18 move down one column: code 5 lies in skaterResult[4].
                skaterTime[slot] = LEAGUE_GetSkaterStat(e, t, p, 0);
                for (int c = 1; c <= 18; ++c)
                    skaterResult[c - 1][slot] = std::int16_t(LEAGUE_GetSkaterStat(e, t, p, c));
            }
        }
    }
}

// The base is built first with the new block, and m_data then takes ownership of it. The reset
// must come before the setters, or it would wipe what they wrote.
CStoredGameResult::CStoredGameResult(const CLeagueGameSummary& summary)
    : CGameExecutor(new GameData{}), m_data(data_), m_summary(summary) {
    GAMEDATA_Reset(data_);
    // What the recording and the condition rules read of the set-up; a value
    // the block cannot hold stays 0, as it would have in the live game.
    CGameExecutor::SetMatchValue(0, m_summary.game);
    CGameExecutor::SetMatchValue(3, m_summary.gameValue3);
    CGameExecutor::SetOption(0, m_summary.level);
    for (int t = 0; t < 2; ++t) {
        CGameExecutor::SetTeamValue(t, 0, m_summary.team[t]);
        for (int p = 0; p < 20; ++p) {
            const int slot = 20 * t + p;
            CGameExecutor::SetPlayerValue(t, 0, p, m_summary.playerInfo0[slot]);
            CGameExecutor::SetPlayerValue(t, 1, p, m_summary.playerPosition[slot]);
            CGameExecutor::SetPlayerValue(t, 12, p, m_summary.playerInfo12[slot]);
            CGameExecutor::SetPlayerRating(0, t, kGoalieEndurance, p,
                                           m_summary.goalieEndurance[slot]);
        }
    }
    // The executor gets the address of a member that itself refers back to this object, so the
    // object must stay where it was built; its unique_ptr member already rules out copying.
    SetMatchResult(&m_result);
}

// Defined here, where gamedata.h is included, because unique_ptr needs the complete GameData type
// to delete it.
CStoredGameResult::~CStoredGameResult() = default;

// The keys match those FillFromExecutor reads: 0..2 the stars, 3 overtime, 4 the shoot-out.
std::int32_t CStoredGameResult::ResultValue(int key) const {
    switch (key) {
    case 0:
    case 1:
    case 2:
        return m_summary.stars[key];
    case 3:
        return m_summary.overtime;
    case 4:
        return m_summary.shootout;
    default:
        return 0;
    }
}

std::int32_t CStoredGameResult::TeamStat(int side, int code) const {
    if (!ValidSide(side) || code < 0 || code >= 26)
        return 0;
    return m_summary.teamResult[code][side];
}

// The live accessors answer skaters in set-up slots 0..17 and goalies in 18
// and 19 only; the stored game keeps those limits.
std::int32_t CStoredGameResult::SkaterStat(int side, int slot, int code) const {
    if (!ValidSide(side) || slot < 0 || slot >= 18 || code < 0 || code > 18)
        return 0;
    const int s = 20 * side + slot;
    // Undoes the column shift made when filling: side 1, slot 3, code 5 reads skaterResult[4][23].
    return code == 0 ? m_summary.skaterTime[s] : m_summary.skaterResult[code - 1][s];
}

std::int32_t CStoredGameResult::GoalieStat(int side, int slot, int code) const {
    if (!ValidSide(side) || slot < 18 || slot > 19 || code < 0 || code > 6)
        return 0;
    return m_summary.goalieResult[code][20 * side + slot];
}

// Through the match-result interface only overtime (flag 3) and, below, team statistic 0 carry
// values; other questions get 0.
std::int32_t CStoredGameResult::Result::GetResultFlag(int which) const {
    return which == 3 ? m_owner.ResultValue(3) : 0;
}

std::int32_t CStoredGameResult::Result::GetStatistic(int side, int index) const {
    return index == 0 ? m_owner.TeamStat(side, 0) : 0;
}

// The pointer form of dynamic_cast yields null on a mismatch instead of throwing. The result
// points into the executor and lives no longer than it does.
const CStoredGameResult* LEAGUE_StoredGame(const CGameExecutor& executor) {
    return dynamic_cast<const CStoredGameResult*>(&executor);
}
