// The line-ups at a restart: who goes on the ice from the on-ice table, who
// sits on a bench, in a penalty box or out of the game, the new game's
// opening picture, replacements for injured players and the designated
// goalies.
#pragma once

#include "cmn/ai/core/actorsetup.h"

struct Skater;

// Every player leaves the ice (to his bench seat, the penalty box or out of
// the game); the pending table becomes the current one and its players stand
// at their face-off places; the seated players sit, the nets stand on their
// goal lines.
void AI_PlaceLineupsOnIce();
// Each team's starting line (its set-up's StartingLine, clamped to 0..4) is
// placed, then the opening picture: goalies in front of their nets, the
// skaters on their blue lines, the referee at the side boards, the coaches
// behind their benches.
void AI_PlaceNewGameLineups();
// A player holding a pending entry gives it to a replacement from his line
// set-up (defence pairs for codes 1 and 2, else the forward lines) sitting on
// the bench, else to the next player of his team on the bench; the
// replacement keeps the code. False when nobody could take it.
bool AI_FillSlotFromLine(Skater* s);
// An injured player on the ice is replaced as above.
void AI_SubstituteInjured(Skater* s);
// The controller-slot records active and numbered, the assignment switched on.
void AI_EnableControlSlots();
// Both nets back on their goal lines.
void ENGINE_ResetNets();

// After a restart the referee's and coaches' figures play, the nets', the
// puck's and the crowd actor's are hidden.
void AI_SetFixedAnimModes();
