// A person's player: the per-tick input step that turns his controller's
// decoded pad into commands, and the stick operations those commands use
// (the octant the stick points to, skating along it, the team-mate in its
// direction, passes, checks and deke moves from it).
#pragma once

#include "lib/platform/math/angle.h"

#include <cstdint>

class CAIObject;

void CONTROL_UpdatePlayer(CAIObject* actor);

// The angle of a direction byte (256 steps a turn) and its octant.
CAngle PLAYERCTL_DirAngle(std::uint32_t dir);
std::int32_t PLAYERCTL_DirOctant(std::uint32_t dir);

// 8 while the stick is at rest, else the octant of the second direction
// byte, turned round when the actor faces back (Facing) or attacks the
// negative end (ForEnd).
std::int32_t PLAYERCTL_StickOctantFacing(const CAIObject* actor);
std::int32_t PLAYERCTL_StickOctantForEnd(const CAIObject* actor);
std::int32_t PLAYERCTL_ShotAimOctant(const CAIObject* actor);

void PLAYERCTL_InitDekeSectors();
// The deke move (10..17) the direction means relative to the actor's facing.
std::int32_t PLAYERCTL_DekeMoveFor(const CAIObject* actor, std::uint32_t dir);
void PLAYERCTL_DekeFromStick(CAIObject* actor, std::uint32_t dir, std::int32_t level, bool reuse);

void PLAYERCTL_SkateByStick(CAIObject* actor);
void PLAYERCTL_SkateByStickOrCoast(CAIObject* actor);
void PLAYERCTL_GoalieMoveByStick(CAIObject* goalie, CAngle a);

// The nearest team-mate from the actor's position in a widening cone round
// the direction (10 degrees more per step): 7 steps when wide, else the
// pass-assist slider's value; null when none is found.
CAIObject* PLAYERCTL_FindMateInDirection(const CAIObject* actor, CAngle direction, bool wide);

struct PassTarget {
    CAIObject* receiver = nullptr;
    CAngle direction{0.0f};
    std::int32_t octant = 0;
};
void PLAYERCTL_ChoosePassTarget(const CAIObject* actor, PassTarget& out);
// strength: the charge time in game-timer units; kind 1 a saucer pass.
void PLAYERCTL_PassByStick(CAIObject* actor, std::int32_t strength, std::int32_t kind);
void PLAYERCTL_DekePassInput(CAIObject* actor);

// The carrier skates round the defender in front of him (side 1: he is on
// the x >= 0 half); false when refused. The callback reports the defender
// once he is behind and the move's end.
bool PLAYERCTL_StartBeatMove(CAIObject* actor, std::int32_t side);
class CAnimCtrl;
void PLAYERCTL_BeatMoveCallback(CAnimCtrl* node);
// Event 16 with the deke record: the actor, none beaten, the value.
void PLAYERCTL_DispatchMoveEvent(CAIObject* actor, std::int32_t value);
// Event 10 with (1 when side is 0, else 0; the handle).
void CONTROL_DispatchBeatEvent(std::int32_t handle, std::int32_t side);

bool PLAYERCTL_CheckByStick(CAIObject* actor);
bool PLAYERCTL_CheckByRightStick(CAIObject* actor, float charge);
void PLAYERCTL_StickCheck(CAIObject* actor);
void PLAYERCTL_StickCheckOn(CAIObject* actor, const float* direction);
