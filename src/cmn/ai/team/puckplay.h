// The per-tick puck play: steps every skater's shoot machine, lets skaters
// near a loose puck try to play it, and starts the carrier's planned move on
// the animation frame the solver asked for. The actions themselves belong to
// the player AI; this decides who acts when.
#pragma once

#include <cstdint>

class CAIObject;

// Per tick, after the AI's post step (the match's engine services call it).
void PUCKPLAY_Dispatch();
// Steps the shoot machine of every skater (actor kind 0) in list 1 of team
// 0's order lists, then team 1's: pending state changes, then the update.
void PUCKPLAY_StepActions();
void PUCKPLAY_LoosePuck();
void PUCKPLAY_Carrier();

// Octant masks of the other team's skaters around an actor (goalies never
// count): inner within the inner radius, outer between the two radii.
struct ThreatMasks {
    std::uint8_t outer = 0;
    std::uint8_t inner = 0;
};
ThreatMasks AI_ThreatMasks(const CAIObject* actor, float outer, float inner);

// The player's role stack: in play (2) or off the ice (1); the strategy
// family's dispatcher; the current role finished once he is undressed.
void AI_PushActionState(CAIObject* player);
void AI_PushModeAction(CAIObject* player);
void AI_SetQueueSkipFlag(CAIObject* player);
