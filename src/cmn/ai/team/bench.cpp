#include "cmn/ai/team/bench.h"

void DOORS_Update() {}
