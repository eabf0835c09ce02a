// The team brain's calls that the puck play and the commands make.
#pragma once

#include <cstdint>

class CAIObject;

// The coach's reception for the actor: the actor's own until the team brain
// decides it.
std::int32_t COACH_GetReceptionKind(const CAIObject* actor);
// Clears the one-timer request of the actor's team (timer, request, target).
void COACH_ClearOneTimerRequest(const CAIObject* actor);
// Both teams' brains, team 0 first (the post step).
void COACH_UpdateBoth();
