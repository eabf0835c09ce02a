// Tactical movements: the actions of the action step (coming onto the ice,
// leaving it, pursuing a check target) and the intercept move.
#pragma once

class CAIObject;

void TACASS_ComeOnIce(CAIObject* actor);
void TACASS_LeaveIce(CAIObject* actor);
void TACASS_PursueCheckTarget(CAIObject* actor);
// Towards the check target, aiming ahead of him along his predicted aim by
// half the distance (at most 1920).
void TACASS_InterceptMove(CAIObject* actor, int speedClass);
