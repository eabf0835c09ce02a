// Team tension: the teams' emotions.
#pragma once

#include <cstdint>

// A team's emotion code (1-17, by the situation that raised it); the team AI
// applies it to its tuning when it is built. The latest code is kept per
// team (0 none) and the call reported to the AI trace sink with the team.
void AI_TeamEmotion(std::int32_t code, int team);
std::int32_t AI_GetTeamEmotion(int team);
void AI_ClearTeamEmotions();

// The teams' tension fades each tick; nothing decays until the tension
// model lands.
void TENSION_Decay();
