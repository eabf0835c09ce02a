/*
 * Carries out practice set-up commands by changing match state, team state or single players.
 * Codes that concern the whole match are handled at once and return; the rest are applied to each
 * existing player picked by the two team masks. Effects on a team therefore also run once per
 * selected player.
 */
#include "cmn/ai/tutorial/practice.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/match/foul.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"

namespace {

void SignalInfraction() {
    RULES_SignalInfraction(nullptr, RULE_PUCK_FROZEN, 0);
}

void ApplyToPlayer(std::int32_t code, Skater* p, std::int32_t value) {
    CPracticeState& practice = PRACTICE_Get();
    const int team = p->handle / AI_SKATERS_PER_TEAM;
    if (code >= PRACTICE_PROPERTY_FIRST && code <= PRACTICE_PROPERTY_LAST) {
        // Codes 0 to 7 map to modifiers 3 to 10, so code 2 sets modifier 5; any non-zero value
        // counts as 1.
        Skater::SetModifier(p, code + 3, value ? 1 : 0, 1);
        return;
    }
    switch (code) {
    case PRACTICE_INJURED:
        if (value) {
            if (GAME_IsPlayStopped())
                GAMEFLOW_ForceWhistle();
            else
                SignalInfraction();
            p->injuryresult = 1;
            p->injuryoutcome = 1;
        } else {
            INJURY_ReturnPlayer(p);
        }
        break;
    case PRACTICE_COUNTER:
        // Runs once per selected player: three players of one team add 15, while a zero value
        // resets the count.
        practice.counter[team] = value ? practice.counter[team] + 5 : 0;
        break;
    case PRACTICE_SHORTHANDED: {
        // Read once up front, because signalling the infraction may change whether play is live
        // and the choice at the end must match this one.
        const bool live = GAME_IsPlayLive();
        if (live)
            SignalInfraction();
        Coach* c = COACH_Get(team);
        if (value) {
            practice.shorthanded[team] = 1;
            // The count is not lowered below 3 here. Starting from 5, two selected players bring
            // it to 4 and then 3, and a third advances the penalty queue instead.
            if (c->skatersAllowed == 3) {
                AI_AdvancePenaltyQueue(team);
            } else if (c->skatersAllowed > 0) {
                --c->skatersAllowed;
            }
        } else {
            practice.shorthanded[team] = 0;
            if (c->skatersAllowed < 5)
                ++c->skatersAllowed;
        }
        if (!live)
            GAMEFLOW_ForceWhistle();
        break;
    }
    case PRACTICE_FLAG:
        practice.practice[team] = static_cast<std::uint8_t>(value);
        break;
    default:
        break;
    }
}
} // namespace

void PRACTICE_ApplyCommand(std::int32_t code, std::uint32_t mask0, std::uint32_t mask1,
                           std::int32_t value) {
    CPracticeState& practice = PRACTICE_Get();
    switch (code) {
    case PRACTICE_CLOCKHOLD:
        practice.clockhold = static_cast<std::uint8_t>(value);
        if (value == 0)
            MATCH().ticksleft = 0;
        return;
    case PRACTICE_PENALTYSHOT: {
        // Side 0's centre is awarded a penalty shot against side 1's centre,
        // wherever they stand.
        FOUL_GrantPenaltyShot(SKATER_Get(COACH_Get(1)->line[6]), SKATER_Get(COACH_Get(0)->line[6]));
        MATCH().clockstopped = 1;
        return;
    }
    case PRACTICE_GOALWATCH:
        practice.hold[0] = static_cast<std::uint8_t>(value);
        practice.hold[1] = 0;
        return;
    default:
        break;
    }
    const std::uint32_t masks[2] = {mask0, mask1};
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i)
            if (masks[team] & (1u << i))
                if (Skater* p = SKATER_Get(team * AI_SKATERS_PER_TEAM + i))
                    ApplyToPlayer(code, p, value);
}
