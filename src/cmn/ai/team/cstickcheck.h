// The stick-check update of an actor whose check runs; it comes with the
// stick checks.
#pragma once

class CAIObject;

void CSTICK_Step(CAIObject* actor);
