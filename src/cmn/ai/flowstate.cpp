/*
 * Keeps the flow record and the goalie menu record, and answers questions about the game state by
 * comparing state numbers.
 */
#include "cmn/ai/flowstate.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"

GameFlowState g_GameFlow;

namespace {
GoalieMenuRecord s_goalieMenu;
GameFlowState& F = g_GameFlow;
} // namespace

void GAMEFLOW_Release() {
    // The state the match ended in stays readable after it; a new game sets it.
    const std::int32_t ended = F.state;
    // Assigning a fresh record puts back the default member values, so a field added to
    // GameFlowState is reset here as well.
    F = GameFlowState();
    F.state = ended;
    s_goalieMenu = GoalieMenuRecord();
}

std::int32_t GAMESTATE_Get() {
    return F.state;
}
bool GAMESTATE_IsFaceoff() {
    return F.state == GAME_STATE_FACEOFF;
}
bool GAMESTATE_IsStoppage() {
    return F.state == GAME_STATE_STOPPAGE;
}
// States 3 to 5 count as play, so a stoppage is still inside it, while -1 (no state) is outside.
bool GAMESTATE_IsOutsidePlay() {
    return F.state < 3 || F.state > 5;
}
bool GAMESTATE_IsFightOrStoppage() {
    return F.state == 5 || F.state == 6 || F.state == 8;
}
std::int32_t GAMESTATE_GetStoppageReason() {
    return F.reason;
}

void MATCH_BumpCounter() {
    if (F.state < GAME_STATE_FACEOFF || F.state > GAME_STATE_STOPPAGE)
        return;
    // Steps 0, 10, 20, 30 and then stays at 30.
    F.hitcounter = F.hitcounter >= 20 ? 30 : F.hitcounter + 10;
}
std::int32_t MATCH_GetCounter() {
    return F.hitcounter;
}

GoalieMenuRecord& GAMEFLOW_GoalieMenuRecord() {
    return s_goalieMenu;
}

void GAMEFLOW_ClearGoalieMenuRecord() {
    s_goalieMenu = GoalieMenuRecord();
}

std::int32_t GAMEFLOW_Lead(int side) {
    return COACH_Get(side)->score - COACH_Get(1 - side)->score;
}

bool GAMEFLOW_IsLateInGame() {
    const MatchState& m = MATCH();
    // Periods count from 0, so 2 is the third; exactly 600 seconds left is not late yet.
    return (m.period == 2 && m.secondsleft < 600) || m.period == 3;
}

bool GAMEFLOW_IsPullGoalieTime(int side) {
    if (side != 0 && side != 1)
        return false;
    return COACH_Get(side)->extraattacker && GAMEFLOW_Lead(side) <= 0 && GAMEFLOW_IsLateInGame();
}

StateBlock GAMEFLOW_GoalieMenuState(int index) {
    return index == 0 ? StateBlock{&s_goalieMenu, sizeof s_goalieMenu} : StateBlock{};
}
