// The body-check update of an actor whose check runs; it comes with the
// body checks.
#pragma once

class CAIObject;

void CCHECK_Step(CAIObject* actor);
