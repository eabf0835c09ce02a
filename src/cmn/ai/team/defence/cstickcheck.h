// Stick checks against the puck carrier: the poke, the sweep and the stick
// lift. While the stick animation runs the blade is tested against the puck
// and the opponents' bodies.
#pragma once

#include <cstdint>

class CAIObject;

// Results of CSTICK_TryStickCheck.
enum : std::int32_t {
    CSTICK_REFUSED = 0,
    CSTICK_POKE = 1,
    CSTICK_POKE_SKATING = 2,
    CSTICK_LIFT = 3,
};

// Kind 1 a poke (towards the direction when given), any other a stick lift;
// refused while the checker may not start one or at a goalie. Reported as
// event 91.
std::int32_t CSTICK_TryStickCheck(CAIObject* checker, CAIObject* target, std::int32_t kind,
                                  const float* direction);
std::int32_t CSTICK_StartPoke(CAIObject* checker, const float* direction);
void CSTICK_StartSweep(CAIObject* checker, std::int32_t kind);
std::int32_t CSTICK_StartStickLift(CAIObject* target, CAIObject* checker);
void CSTICK_EnableFollowUp(CAIObject* actor);

// The poke animation by octant, skating or not.
std::int32_t CSTICK_PokeAnim(std::int32_t octant, bool moving);
// A body poke (kind 4), sweep (9) or other stick contact on the victim: a
// trip when the checker's rating 11 plus a draw of 20, less the kind's
// margin, beats the victim's rating 3. True when he tripped.
bool CSTICK_Resolve(std::int32_t kind, CAIObject* victim, CAIObject* checker);
// A loose puck knocked away by the checker's stick.
void CSTICK_KnockPuck(CAIObject* checker);
// The stick-lift contact of a checker with his partner.
void CSTICK_LiftContact(CAIObject* checker, CAIObject* victim);

void CSTICK_Step(CAIObject* actor);
// At the match's end: no follow-up asked, so a next match starts as the first.
void CSTICK_ClearFollowUps();

// The file's state carried from tick to tick (the follow-ups), one block for the
// whole-state walk.
struct StateBlock;
StateBlock STICKCHECK_State(int index);
