/*
 * Answers questions about one game of an executor by numeric code: result values, team totals,
 * skater lines and goalie lines. The four lookups first ask LEAGUE_StoredGame; when that yields a
 * stored result, it answers the whole question, otherwise the values come from the executor's
 * GameData. LEAGUE_SetSimulatedResult hands the executor a shared result object that reads
 * g_GameData, and LEAGUE_HasNoResult tests whether the executor has such an object. On the
 * GameData path, unknown codes and sides or slots out of range read 0, so a 0 does not prove that
 * the value was recorded.
 */
#include "cmn/league/leaguegameresult.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/league/quicksim.h"
#include "cmn/league/storedgameresult.h"

namespace {

bool ValidSide(int side) {
    return side == 0 || side == 1;
}

// What the end-of-game report reads of a simulated game.
class SimulatedResult : public IExecutorMatchResult {
public:
    std::int32_t GetEndReason() const override { return 0; }
    std::int32_t GetResultFlag(int which) const override {
        // Flag 3 is overtime, the same number LEAGUE_GetResultValue uses for it; other flags read
        // 0.
        return which == 3 ? g_GameData.overtimePlayed : 0;
    }
    std::int32_t GetStatistic(int side, int index) const override {
        return index == 0 && ValidSide(side)
                   ? QUICKSIM_GetTeamWord(g_GameData, side, QSTAT_GOALSFOR)
                   : 0;
    }
    // The index counts from 0: 2 is the third period, and 3 means that overtime was played.
    std::int32_t GetPeriodIndex() const override { return g_GameData.overtimePlayed ? 3 : 2; }
};
// One stateless object serves all executors. Its answers follow g_GameData at the moment of the
// call, so they change when that block is refilled.
const SimulatedResult g_simulated;

} // namespace

void LEAGUE_SetSimulatedResult(CGameExecutor* executor) {
    if (executor)
        executor->SetMatchResult(&g_simulated);
}

std::int32_t LEAGUE_HasNoResult(const CGameExecutor& e) {
    return e.GetMatchResult() ? 0 : 1;
}

std::int32_t LEAGUE_GetResultValue(const CGameExecutor& e, int key) {
    // The stored result is asked before any range check here, so the key reaches it as given.
    if (const CStoredGameResult* stored = LEAGUE_StoredGame(e))
        return stored->ResultValue(key);
    // Without a stored result the executor must have a data block, because the pointer is
    // dereferenced directly.
    const GameData& d = *e.Data();
    if (key >= 0 && key <= 2)
        return d.stars[key];
    if (key == 3)
        return d.overtimePlayed;
    if (key == 4)
        return d.shootout;
    return 0;
}

std::int32_t LEAGUE_GetTeamStat(const CGameExecutor& e, int side, int code) {
    if (const CStoredGameResult* stored = LEAGUE_StoredGame(e))
        return stored->TeamStat(side, code);
    if (!ValidSide(side))
        return 0;
    const GameData& d = *e.Data();
    switch (code) {
    case 0:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_GOALSFOR);
    case 5:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_PPOPPORTUNITIES);
    case 6:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_PPGOALS);
    case 7:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_SHGOALS);
    case 8:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_EMPTYNETGOALS);
    case 9:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_SHOTS);
    case 24:
        return QUICKSIM_GetTeamWord(d, side, QSTAT_PENALTIES);
    case 25:
        // Whole minutes by integer division: 120 seconds give 2, and 150 seconds also give 2.
        return QUICKSIM_GetTeamWord(d, side, QSTAT_PENALTYSECONDS) / 60;
    default:
        return 0;
    }
}

std::int32_t LEAGUE_GetSkaterStat(const CGameExecutor& e, int side, int slot, int code) {
    if (const CStoredGameResult* stored = LEAGUE_StoredGame(e))
        return stored->SkaterStat(side, slot, code);
    // Slots 0..17 are the skaters of a side; 18 and 19 belong to LEAGUE_GetGoalieStat, which
    // refuses the skater slots in turn.
    if (!ValidSide(side) || slot < 0 || slot >= 18)
        return 0;
    const GameData& d = *e.Data();
    const GamePlayerStats& r = d.playerStats[side][slot];
    // The answers come from two sources: the raw player record for some codes and this line
    // derived by the quick simulation's helper for the others.
    const QuickSimSkaterLine l = QUICKSIM_GetSkaterLine(d, side, slot);
    switch (code) {
    case 0:
        return r.timePlayed;
    case 1:
        return r.goals;
    case 2:
        return r.assists;
    case 3:
        return r.byte4;
    case 4:
        return l.extra1;
    case 5:
        return r.plusMinus;
    case 6:
        return l.shots;
    case 7:
        return r.goalsAgainst; // the skater view: power-play goals
    case 8:
        return r.starCount7; // short-handed goals
    case 9:
        return l.winningGoal;
    case 10:
        return l.tyingGoal;
    case 11:
        return l.faceoffsTaken;
    case 12:
        return l.faceoffsWon;
    case 13:
        return l.extra2;
    case 14:
        return l.extra3;
    case 15:
        return l.injuryKind;
    case 16:
        return l.injuryClass;
    case 17:
        return l.misconduct;
    case 18:
        return l.fight;
    default:
        return 0;
    }
}

std::int32_t LEAGUE_GetGoalieStat(const CGameExecutor& e, int side, int slot, int code) {
    if (const CStoredGameResult* stored = LEAGUE_StoredGame(e))
        return stored->GoalieStat(side, slot, code);
    if (!ValidSide(side) || slot < 18 || slot > 19)
        return 0;
    const GameData& d = *e.Data();
    switch (code) {
    case 0:
        return QUICKSIM_GetGoalieTime(d, side, slot);
    case 1:
        return QUICKSIM_GetGoalieByte(d, side, slot, 4);
    case 2:
        return QUICKSIM_GetGoalieByte(d, side, slot, QGOALIE_ASSISTS);
    case 3:
        return QUICKSIM_GetGoalieByte(d, side, slot, QGOALIE_PENALTYMINUTES);
    case 4:
        return QUICKSIM_GetGoalieByte(d, side, slot, QGOALIE_GOALSAGAINST);
    case 5:
        // A played match and the quick simulation both keep every shot on
        // him, the goals among them, in the word.
        return QUICKSIM_GetGoalieShotsAgainst(d, side, slot);
    case 6:
        return QUICKSIM_GetGoalieByte(d, side, slot, QGOALIE_DECISION);
    default:
        return 0;
    }
}
