#include "cmn/ai/core/twoplayeranim.h"

#include "cmn/ai/core/gamestate.h"

bool g_FightAIBlocked = false;

void AI_FightLock(std::int32_t handle, bool on) {
    AI_Trace(on ? "AI_FightLock on" : "AI_FightLock off", handle);
}

void AI_FightUpdate(std::int32_t handle) {
    AI_Trace("AI_FightUpdate", handle);
}

void AI_OthersLeaveAction() {
    AI_Trace("AI_OthersLeaveAction");
}

bool AI_IsFightBlocked() {
    return g_FightAIBlocked;
}
