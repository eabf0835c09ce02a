/*
 * Answers whether a fight runs by comparing state numbers in the rules block's fight record, so
 * FightState's order matters.
 */
#include "cmn/ai/fightrecord.h"

#include "cmn/ai/matchstate.h"

namespace {
const FightRecord& R() {
    return RULES().fight;
}
} // namespace

bool FIGHT_IsActive() {
    return R().state >= FIGHT_STATE_START && R().state <= FIGHT_STATE_END;
}
bool FIGHT_IsFighting() {
    return R().state == FIGHT_STATE_FIGHTING;
}
bool FIGHT_IsInProgress() {
    return R().state >= FIGHT_STATE_START && R().state <= FIGHT_STATE_FIGHTING;
}
