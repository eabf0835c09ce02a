/*
 * Decides whether a call against a player stands. REFCALL_Call runs its gates in order and hands a
 * surviving call to RULES_SignalInfraction; while play is stopped, REFCALL_AllowDuringStoppage
 * also has a say and may rewrite the reason and flags that the later steps use.
 */
#include "cmn/ai/match/refcall.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"

bool REFCALL_AllowDuringStoppage(std::int32_t* reason, std::int32_t* flags) {
    const std::int32_t state = GAMESTATE_Get();
    if (state != GAME_STATE_STOPPAGE && state != GAME_STATE_FIGHT_START &&
        state != GAME_STATE_FIGHT_OVER)
        return false;
    switch (*reason) {
    case 21:
    case 22:
        *flags = PENALTY_SINGLE;
        return true;
    case 23:
    case 24:
    case 28:
    case 29:
    case 30:
    case 31:
    case 45:
        *reason = 23;
        *flags = PENALTY_SINGLE;
        return true;
    case 37:
    case 38:
    case 39:
        // These pass unchanged, but only when the caller supplied a flag.
        return *flags != 0;
    default:
        return false;
    }
}

bool REFCALL_Call(Skater* p, std::int32_t reason, std::int32_t flags) {
    if (!p || !AI_IsTeamAvailable(p->team) || GAME_IsShootout())
        return false;
    if (GAME_IsPlayStopped() && !REFCALL_AllowDuringStoppage(&reason, &flags))
        return false;
    // Set after the stoppage gate, which must see the caller's own flags for 39.
    if (reason == 39)
        flags |= PENALTY_SPLIT;
    if (p->penaltycount >= 2)
        return false;
    if (p->penaltycount != 0 && ((flags & PENALTY_NOREPEAT) || AIUTIL_Random(100) < 50))
        return false;
    if (reason == 37)
        reason = 23;
    RULES_SignalInfraction(p, reason, flags);
    return true;
}
