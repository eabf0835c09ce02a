#include "cmn/ai/team/ccheck.h"

void CCHECK_Step(CAIObject*) {}
