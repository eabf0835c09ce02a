// The game-situation summary: the presentation scripts name actors by role
// (the scorer, the other team's goalie, a player on the bench); an evaluation
// fills one array of 271 slots with the handles that fill those roles now.
#pragma once

#include <cstdint>

constexpr int SITUATION_SLOTS = 271;

// Participants of recent incidents, recorded between evaluations.
struct SituationParams {
    std::int32_t word[10]; // 4, 5 the last save's goalie and shooter; 6 the contact player;
                           // 7, 8 the foul pair; 9 who put the puck out of play
    std::int32_t sticky;   // the save pair may only be replaced by another sticky one
    std::int32_t lastinjured;
    std::int32_t selector; // -1 at rest
    std::int32_t rotate;
};

void SITUATION_Reset(); // parameters back to rest, array -1
void SITUATION_Evaluate(int team, std::int32_t focus, std::int32_t event);
std::int32_t SITUATION_GetValue(int index); // -1 outside 0..270
const SituationParams& SITUATION_GetParams();

void SITUATION_SetSavePair(std::int32_t goalie, std::int32_t shooter, std::int32_t sticky);
void SITUATION_SetContactPlayer(std::int32_t handle);
void SITUATION_SetLastInjured(std::int32_t handle);
void SITUATION_SetSelector(std::int32_t value);
void SITUATION_RequestRotate();
void SITUATION_SetFoulPair(std::int32_t checker, std::int32_t victim);
void SITUATION_SetOutOfPlayPlayer(std::int32_t handle);
void SITUATION_SetStoryVictim(std::int32_t handle);

// The incidents recorded between evaluations, one block for the whole-state
// walk.
struct StateBlock;
StateBlock SITUATION_State(int index);
