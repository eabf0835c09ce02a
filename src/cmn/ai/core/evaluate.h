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
