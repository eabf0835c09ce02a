// The controlled-player input step and the stick operations' helpers. The
// pad decoding comes with the controlled-player commands; until then no
// input is decoded.
#pragma once

#include "lib/platform/math/angle.h"

class CAIObject;

void CONTROL_UpdatePlayer(CAIObject* actor);

// The nearest team-mate from the actor's position in a widening cone round
// the direction (10 degrees more per step): 7 steps when wide, else the
// pass-assist slider's value; null when none is found.
CAIObject* PLAYERCTL_FindMateInDirection(const CAIObject* actor, CAngle direction, bool wide);
