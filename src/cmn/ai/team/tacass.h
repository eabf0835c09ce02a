// Tactical movements: the actions of the action step (coming onto the ice,
// leaving it, pursuing a check target) and the intercept move.
#pragma once

#include <cstdint>

class CAIObject;
class CAnimCtrl;
struct CheckRecord;

void TACASS_ComeOnIce(CAIObject* actor);
void TACASS_LeaveIce(CAIObject* actor);
void TACASS_PursueCheckTarget(CAIObject* actor);
// Towards the check target, aiming ahead of him along his predicted aim by
// half the distance (at most 1920).
void TACASS_InterceptMove(CAIObject* actor, int speedClass);

// The stick lift's helpers.
// The hit record of a stick contact: check kind 1, table value 2, the
// push quadrant from attacker to victim, the attacker's speed (at least
// 0.05), the victim's speed, heading and puck. The octant is 5 for the
// lift's standing reaction, 4 for a body poke or sweep and 6 for a lift that
// takes him down; the value is the caller's hit level.
void TACASS_FollowInit(CheckRecord* record, CAIObject* attacker, CAIObject* victim,
                       std::int32_t octant, std::int32_t value);
// The move step of a lift in a two-player move: steered onto the contact
// place beside the partner until the contact, then driven by the animation.
void TACASS_FollowUpdate(CAIObject* actor);
// The end handler of every stick-lift animation: near the end the locked
// move, the links and the lift flags go and the action ends.
void TACASS_FollowEnd(CAnimCtrl* event);
