// Position evaluation: whether a skater or the referee holds his position,
// and the angle tests behind the answer.
#pragma once

class CAIObject;

// The angles are measured from the actor's position; the target is that of
// his movement order.
bool AngleTest_PuckBehind(const CAIObject* actor);
bool AngleTest_AttackLane(const CAIObject* actor);
int AngleTest_PuckAhead(const CAIObject* actor);
int AngleTest_TargetNearNet(const CAIObject* actor, int degrees);

// The groups of the opposing goalie's near-opponent mask that hold a bit:
// octant 0, octant 7, octant 1, and octants 2 and 6 together; 0.0 .. 4.0,
// 0.0 without an opposing goalie in his slot.
float AI_CountGoalieNearOctantGroups(const CAIObject* actor);
