/*
 * Provides the stick-check step, which does nothing for any actor.
 */
#include "cmn/ai/team/cstickcheck.h"

void CSTICK_Step(CAIObject*) {}
