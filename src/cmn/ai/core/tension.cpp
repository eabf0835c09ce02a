#include "cmn/ai/core/tension.h"

#include "cmn/ai/core/gamestate.h"

namespace {
std::int32_t s_emotion[2] = {0, 0};
} // namespace

void AI_TeamEmotion(std::int32_t code, int team) {
    if (team != 0 && team != 1)
        return;
    s_emotion[team] = code;
    AI_Trace("AI_TeamEmotion", team);
}

std::int32_t AI_GetTeamEmotion(int team) {
    return team == 0 || team == 1 ? s_emotion[team] : 0;
}

void AI_ClearTeamEmotions() {
    s_emotion[0] = s_emotion[1] = 0;
}

void TENSION_Decay() {}
