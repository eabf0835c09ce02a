/*
 * Holds the situation switches in their own slice of the AI book and applies the short-handed and
 * out-of-game commands. Both commands change player or team state and also stop play, by an
 * infraction signal or by the whistle state. The sudden end takes two steps: it must be armed
 * first, and the next noted goal then fires it.
 */
#include "cmn/ai/match/matchsw.h"

#include "cmn/ai/aibook.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"

#include <cstring>

// The on-ice flags and the seats take the front of the book.
static_assert(sizeof(OnIceFlags) + sizeof(SeatTables) <= AIBOOK_PENALTY);

namespace {
constexpr std::int32_t kSituationInfraction = 10;

bool IsTeam(int team) {
    return team == 0 || team == 1;
}
} // namespace

MatchSwitches& MATCHSW_Get() {
    return AIBOOK_At<MatchSwitches, AIBOOK_SWITCHES, 28>();
}

void MATCHSW_Clear() {
    std::memset(&MATCHSW_Get(), 0, sizeof(MatchSwitches));
}

bool MATCHSW_IsShortHanded(int team) {
    if (!IsTeam(team))
        return false;
    const MatchSwitches& s = MATCHSW_Get();
    // With both teams switched neither counts as short-handed.
    return s.shortHanded[team] && !s.shortHanded[1 - team];
}

bool MATCHSW_SuddenEndDue() {
    const MatchSwitches& s = MATCHSW_Get();
    return s.suddenArmed && s.suddenFired;
}

void MATCHSW_NoteGoal() {
    MatchSwitches& s = MATCHSW_Get();
    // A goal noted before arming leaves no trace, so it cannot end the period later.
    if (s.suddenArmed)
        s.suddenFired = 1;
}

void MATCHSW_SetShortHanded(int team, bool on) {
    if (!IsTeam(team))
        return;
    // Sampled once, before the signal can change the state, so that exactly one of the two ways of
    // stopping play is used.
    const bool live = GAME_IsPlayLive();
    if (live)
        RULES_SignalInfraction(nullptr, kSituationInfraction, 0);
    if (on) {
        MATCHSW_Get().shortHanded[team] = 1;
        PENALTY_DecSkatersAllowed(team);
    } else {
        MATCHSW_Get().shortHanded[team] = 0;
        PENALTY_IncSkatersAllowed(team);
    }
    if (!live)
        GAMESTATE_Set(GAME_STATE_WHISTLE);
}

void MATCHSW_SetOutOfGame(int index, int team, bool on) {
    if (!IsTeam(team) || index < 0 || index >= 20)
        return;
    Skater* s = SKATER_Get(team * 20 + index);
    if (!s)
        return;
    if (on) {
        if (!MATCH().stoppage)
            RULES_SignalInfraction(nullptr, kSituationInfraction, 0);
        else
            GAMESTATE_Set(GAME_STATE_WHISTLE);
        s->outOfGame = 1;
        s->words11[1] = 1;
        return;
    }
    // Coming back undoes both marks and sends him off the ice with place 1; an assignment of 3 is
    // reset and flagged as fresh.
    s->outOfGame = 0;
    s->words11[1] = 0;
    s->leaveState = 1;
    s->place = 1;
    AIOBJ_SendOffIce(s, 1);
    if (s->role && s->role->assignment == 3) {
        s->role->assignment = 0;
        s->role->assignmentFresh = 1;
    }
}
