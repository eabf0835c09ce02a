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
// At a whistle: a computer side trailing badly whose goalie let in too many
// swaps in the backup (decided by the match seed). True when a team swapped.
bool COACH_ReplaceBeatenGoalie();
// The settings word's restart bit changed: energies full again, event 70.
void COACH_RestartForTeam(int team);
