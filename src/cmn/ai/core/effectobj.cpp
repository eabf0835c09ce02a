/*
 * The effect step has an empty body, so calling it changes no state.
 */
#include "cmn/ai/core/effectobj.h"

void EFFECTOBJ_StepAll() {}
